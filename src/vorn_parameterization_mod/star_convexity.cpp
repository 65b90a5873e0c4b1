// Star convexity about the origin.  Seen from the origin, the polar angle of a
// profile point falls as z grows exactly where (z + s) drho/dz - rho < 0; the
// measure g(s) is the largest such value over the interior of the grid, and
// the shape moved by s is star-convex when g(s) < 0.  Every term is affine in
// s, so g is convex and a golden-section search closes in on its minimum.
#include "constants.hpp"
#include "grid_internal.hpp"
#include "message_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include <vorn_parameterization.hpp>

namespace vorn_parameterization_mod {

namespace {

// Four running maxima, each over every fourth point, so that the compare and
// select of one point need not wait for the previous point's.  Each term is
// the same product and difference as in one loop; only the order in which
// the maxima meet differs, which can change nothing but the sign of a zero
// maximum: that case is decided again in the order of the points.
double first_order_maximum(const double *z, const double *rho, const double *drho_dz,
                           std::size_t points, double s) noexcept {
    double largest = detail::lowest_double;
    for (std::size_t i = 1; i + 1 < points; ++i) {
        const double v = (z[i] + s) * drho_dz[i] - rho[i];
        largest = v > largest ? v : largest;
    }
    return largest;
}

}  // namespace

double detail::largest_interior_term(const double *z, const double *rho, const double *drho_dz,
                                     std::size_t points, double s) noexcept {
    // A NaN term never becomes the maximum.
    constexpr std::size_t lanes = 4;
    std::array<double, lanes> largest;
    largest.fill(lowest_double);
    std::size_t i = 1;
    for (; i + lanes < points; i += lanes) {
        for (std::size_t k = 0; k < lanes; ++k) {
            const double v = (z[i + k] + s) * drho_dz[i + k] - rho[i + k];
            largest[k] = v > largest[k] ? v : largest[k];
        }
    }
    for (; i + 1 < points; ++i) {
        const double v = (z[i] + s) * drho_dz[i] - rho[i];
        largest[0] = v > largest[0] ? v : largest[0];
    }
    double result = largest[0];
    for (std::size_t k = 1; k < lanes; ++k) {
        result = largest[k] > result ? largest[k] : result;
    }
    if (result == 0.0) {
        return first_order_maximum(z, rho, drho_dz, points, s);
    }
    return result;
}

namespace {

// (sqrt(5) - 1)/2, the golden-section factor.
constexpr double golden_factor = 0.6180339887498949;
// The search stops once its bracket is no wider than this ...
constexpr double bracket_tolerance = 1e-6;
// ... or after this many updates.
constexpr int max_bracket_updates = 200;
// The shift found is accepted when the measure there is at most this.
constexpr double acceptance_measure = -0.01;
// A grid whose measure without shift is at or below this is clearly
// star-convex where it stands and is not moved.
constexpr double keep_in_place_measure = -0.1;

}  // namespace

double star_convexity_measure_f(const rho_z_grid_t &grid, double s) noexcept {
    return detail::grid_measure(grid, s, detail::largest_interior_term);
}

double detail::grid_measure(const rho_z_grid_t &grid, double s,
                            interior_measure_fn largest_term) noexcept {
    if (!grid.initialized) {
        return detail::largest_double;
    }
    if (grid.n < 3) {
        return detail::lowest_double;
    }
    const std::size_t points = detail::usable_points(grid, grid.z, grid.rho, grid.drho_dz);
    const double *z = grid.z.data();
    const double *rho = grid.rho.data();
    const double *drho_dz = grid.drho_dz.data();
    return largest_term(z, rho, drho_dz, points, s);
}

double detail::golden_section_search(double c, const rho_z_grid_t &grid, double &closest_comparison,
                                     interior_measure_fn largest_term) noexcept {
    auto measure = [&grid, largest_term](double s) { return grid_measure(grid, s, largest_term); };
    const double two_c = 2.0 * c;
    double a = -two_c;
    double b = two_c;
    const double w = (two_c + two_c) * golden_factor;
    double x1 = two_c - w;
    double x2 = w - two_c;
    double g1 = measure(x1);
    double g2 = measure(x2);
    closest_comparison = largest_double;
    for (int update = 0; update < max_bracket_updates; ++update) {
        if (b - a <= bracket_tolerance) {
            break;
        }
        // Only the outcomes of these comparisons shape the bracket, so the
        // closest one tells how far the measure may move before the search
        // ends elsewhere.
        closest_comparison = std::min(closest_comparison, std::fabs(g2 - g1));
        // On a tie the lower end moves up.
        if (g2 > g1) {
            b = x2;
            x2 = x1;
            g2 = g1;
            x1 = b - (b - a) * golden_factor;
            g1 = measure(x1);
        } else {
            a = x1;
            x1 = x2;
            g1 = g2;
            x2 = a + (b - a) * golden_factor;
            g2 = measure(x2);
        }
    }
    return (a + b) * 0.5;
}

double golden_section_shift_f(double c, const rho_z_grid_t &grid) noexcept {
    double closest_comparison = 0.0;
    return detail::golden_section_search(c, grid, closest_comparison, detail::largest_interior_term);
}

detail::star_convexity_verdict_t detail::star_convexity_verdict(
    std::span<const double> params, const rho_z_grid_t &grid,
    interior_measure_fn largest_term) noexcept {
    star_convexity_verdict_t verdict;
    // Both sentinel cases are decided by the measure alone, search or not:
    // an unfilled grid always fails, one without interior is always accepted
    // where it stands.
    if (!grid.initialized) {
        return verdict;
    }
    if (grid.n < 3) {
        verdict.accepted = true;
        return verdict;
    }

    const double c = params.empty() ? 0.0 : params[0];
    const double g0 = grid_measure(grid, 0.0, largest_term);
    double closest_comparison = 0.0;
    const double s_mid = golden_section_search(c, grid, closest_comparison, largest_term);
    const double g_mid = grid_measure(grid, s_mid, largest_term);
    verdict.margin = std::min({closest_comparison, std::fabs(g_mid - acceptance_measure),
                               std::fabs(g0 - keep_in_place_measure)});
    if (g_mid > acceptance_measure) {
        return verdict;
    }
    verdict.accepted = true;
    if (g0 > keep_in_place_measure) {
        verdict.shift = s_mid;
    }
    return verdict;
}

void check_star_convexity_s(std::span<const double> params, const rho_z_grid_t &grid,
                            double &star_shift, bool &is_star_convex,
                            std::span<char> error_msg) noexcept {
    detail::fill_blanks(error_msg);
    const detail::star_convexity_verdict_t verdict = detail::star_convexity_verdict(params, grid);
    star_shift = verdict.shift;
    is_star_convex = verdict.accepted;
    if (!verdict.accepted) {
        detail::assign_message(error_msg, detail::msg_not_star_convex);
    }
}

}  // namespace vorn_parameterization_mod
