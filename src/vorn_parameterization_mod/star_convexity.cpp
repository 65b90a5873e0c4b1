// Star convexity about the origin.  Seen from the origin, the polar angle of a
// profile point falls as z grows exactly where (z + s) drho/dz - rho < 0; the
// measure g(s) is the largest such value over the interior of the grid, and
// the shape moved by s is star-convex when g(s) < 0.  Every term is affine in
// s, so g is convex and a golden-section search closes in on its minimum.
#include "constants.hpp"
#include "grid_internal.hpp"
#include "message_text.hpp"
#include "star_convexity_search.hpp"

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

// The exact path's judge: measures of its own grid, compared as they are.
struct exact_judge_t {
    const rho_z_grid_t &grid;
    [[nodiscard]] double measure(double s) const noexcept {
        return detail::grid_measure(grid, s, detail::largest_interior_term);
    }
    [[nodiscard]] static bool greater(double a, double b) noexcept { return a > b; }
    [[nodiscard]] static bool above(double a, double limit) noexcept { return a > limit; }
    static void bracket(double /*a*/, double /*b*/) noexcept {}
};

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

double golden_section_shift_f(double c, const rho_z_grid_t &grid) noexcept {
    exact_judge_t judge{grid};
    return detail::golden_section_search_by(c, judge);
}

detail::star_convexity_verdict_t detail::star_convexity_verdict(std::span<const double> params,
                                                                const rho_z_grid_t &grid) noexcept {
    exact_judge_t judge{grid};
    return star_convexity_verdict_by(params, grid, judge);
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
