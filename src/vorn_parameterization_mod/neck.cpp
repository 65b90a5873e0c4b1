// The neck between the two highest bulges of the profile: the lowest grid
// point between the two highest interior maxima of rho, refined by Newton's
// method on f'(u) = 0 within one grid spacing.  No neck is a normal outcome.
#include "constants.hpp"
#include "message_text.hpp"
#include "neck_internal.hpp"
#include "profile_internal.hpp"

#include <vorn_parameterization.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace vorn_parameterization_mod {

namespace {

// rho is never negative, so every local maximum beats this start value.
constexpr double no_maximum = -1.0;
constexpr int max_newton_steps = 50;
constexpr double step_tolerance = 1e-14;

// The two highest strict interior local maxima, earlier ones winning ties;
// index 0 means "none" (the first point is never interior).
struct two_highest_t {
    double max1 = no_maximum;
    double max2 = no_maximum;
    std::size_t index1 = 0;
    std::size_t index2 = 0;
    std::size_t count = 0;
};

two_highest_t find_two_highest_maxima(std::span<const double> rho) noexcept {
    two_highest_t best;
    for (std::size_t i = 1; i + 1 < rho.size(); ++i) {
        // A point equal to a neighbour is never a maximum: a flat top has none.
        if (!(rho[i] > rho[i - 1] && rho[i] > rho[i + 1])) {
            continue;
        }
        ++best.count;
        if (rho[i] > best.max1) {
            best.max2 = best.max1;
            best.index2 = best.index1;
            best.max1 = rho[i];
            best.index1 = i;
        } else if (rho[i] > best.max2) {
            best.max2 = rho[i];
            best.index2 = i;
        }
    }
    return best;
}

// First index of the smallest rho on [lo, hi].
std::size_t lowest_point_between(std::span<const double> rho, std::size_t lo,
                                 std::size_t hi) noexcept {
    double smallest = detail::largest_double;
    std::size_t at = lo;
    for (std::size_t j = lo; j <= hi; ++j) {
        if (rho[j] < smallest) {
            smallest = rho[j];
            at = j;
        }
    }
    return at;
}

// Newton's method on f'(u) = 0, each step clipped to [u_lo, u_hi].
double newton_on_slope(const detail::profile_series_t &series, double u, double u_lo,
                       double u_hi) noexcept {
    for (int step_count = 0; step_count < max_newton_steps; ++step_count) {
        detail::profile_value_t value;
        series.evaluate(u, true, true, value);
        if (value.d2f_du2 <= 0.0) {
            break;  // not a minimum of f: keep the grid estimate
        }
        const double step = value.df_du / value.d2f_du2;
        u = std::min(std::max(u - step, u_lo), u_hi);
        if (std::fabs(step) < step_tolerance) {
            break;
        }
    }
    return u;
}

}  // namespace

std::optional<double> detail::neck_grid_estimate(const rho_z_grid_t &grid) noexcept {
    if (!grid.initialized || grid.n <= 2) {
        return std::nullopt;
    }
    const std::span<const double> rho = grid.rho.span();
    const two_highest_t maxima = find_two_highest_maxima(rho);
    if (maxima.count <= 1 || maxima.index1 == 0 || maxima.index2 == 0) {
        return std::nullopt;  // fewer than two bulges: no neck
    }
    const std::size_t jmin = lowest_point_between(rho, std::min(maxima.index1, maxima.index2),
                                                  std::max(maxima.index1, maxima.index2));
    return grid.z[jmin];
}

void detail::refine_neck(std::span<const double> params, double z0, std::int32_t n,
                         double &z_neck, double &r_neck) noexcept {
    const double c = params[0];
    const double u_grid = z0 / c;
    const double du = 2.0 / static_cast<double>(n - 1);
    const double u_lo = std::max(u_grid - du, -1.0);
    const double u_hi = std::min(u_grid + du, 1.0);
    const profile_series_t series(params);
    const double u = newton_on_slope(series, u_grid, u_lo, u_hi);
    r_neck = std::sqrt(std::max(series.f(u), 0.0) / c);
    z_neck = c * u + compute_vorn_z_shift_f(params);
}

void compute_vorn_neck_s(std::span<const double> params, double &z_neck, double &r_neck,
                         bool &neck_found, std::optional<std::int32_t> n_rho_grid) {
    neck_found = false;
    z_neck = 0.0;
    r_neck = 0.0;

    const std::int32_t n = n_rho_grid.has_value() ? std::max(*n_rho_grid, detail::min_neck_grid_points)
                                                  : detail::default_neck_grid_points;
    std::optional<double> z0;
    {
        std::array<char, detail::core_message_length> message{};
        std::int32_t status = VORN_STATUS_OK;
        rho_z_grid_t grid;
        compute_rho_z_grid_s(params, n, grid, status, message);
        if (status != VORN_STATUS_OK) {
            return;
        }
        z0 = detail::neck_grid_estimate(grid);
    }  // the grid is released before the refinement
    if (!z0.has_value()) {
        return;
    }
    neck_found = true;
    detail::refine_neck(params, *z0, n, z_neck, r_neck);
}

}  // namespace vorn_parameterization_mod
