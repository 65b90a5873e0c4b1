// R(theta) on a uniform grid of polar angles from 0 to pi, for the placement
// that the shape pipeline finds star-convex about the origin.
#include "constants.hpp"
#include "grid_internal.hpp"
#include "message_text.hpp"
#include "radius_internal.hpp"

#include <vorn_parameterization.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn_parameterization_mod {

namespace {

// Smallest z grid for the shape analysis when the caller chooses its size.
constexpr std::int32_t min_rho_grid_points = 100;

}  // namespace

std::int32_t detail::radius_grid_rho_points(std::int32_t n_grid,
                                            std::optional<std::int32_t> n_rho_grid) noexcept {
    return n_rho_grid.has_value() ? std::max(*n_rho_grid, min_rho_grid_points) : n_grid;
}

std::size_t detail::place_for_radius_grid(const radius_grid_request_t &request,
                                          std::span<double> r, double &z_shift,
                                          bool &is_star_convex, std::span<char> error_msg,
                                          std::int32_t *status) {
    // Never write past the caller's array.
    const std::size_t count =
        std::min(static_cast<std::size_t>(request.n_grid > 0 ? request.n_grid : 0), r.size());
    std::fill_n(r.begin(), count, 0.0);
    z_shift = 0.0;
    is_star_convex = false;
    detail::fill_blanks(error_msg);

    const std::int32_t rho_points = radius_grid_rho_points(request.n_grid, request.n_rho_grid);
    double tip_top = 0.0;
    double tip_bottom = 0.0;
    std::int32_t pipeline_status = VORN_STATUS_OK;
    request.place(request.params, rho_points, z_shift, tip_top, tip_bottom, is_star_convex,
                  error_msg, pipeline_status, request.kernel);
    if (!is_star_convex && status != nullptr) {
        *status = pipeline_status;
    }
    return is_star_convex ? count : 0;
}

void detail::finish_radius_grid(std::span<char> error_msg, std::int32_t *status) noexcept {
    detail::fill_blanks(error_msg);
    if (status != nullptr) {
        *status = VORN_STATUS_OK;
    }
}

namespace {

void exact_placement(std::span<const double> params, std::int32_t n, double &z_shift, double &top,
                     double &bottom, bool &is_star_convex, std::span<char> error_msg,
                     std::int32_t &status, fast_kernel_t /*unused*/) {
    compute_vorn_shape_s(params, n, z_shift, top, bottom, is_star_convex, error_msg, status);
}

}  // namespace

void compute_vorn_radius_grid_s(std::span<const double> params, std::int32_t n_grid,
                                std::span<double> r, double &z_shift, bool &is_star_convex,
                                std::span<char> error_msg, std::optional<std::int32_t> n_rho_grid,
                                std::int32_t *status) {
    const std::size_t count = detail::place_for_radius_grid(
        {params, n_grid, n_rho_grid, exact_placement, fast_kernel_t::automatic}, r, z_shift,
        is_star_convex, error_msg, status);
    if (!is_star_convex) {
        return;
    }

    // Every angle would build the same record; one, prepared once, serves all.
    const detail::spherical_radius_t radius(make_vorn_shape_f(params, z_shift));
    const double dtheta = detail::pi / static_cast<double>(static_cast<std::int64_t>(n_grid) - 1);
    for (std::size_t i = 0; i < count; ++i) {
        // The first angle is exactly 0: no cosine needed.
        const double cos_theta = i == 0 ? 1.0 : std::cos(static_cast<double>(i) * dtheta);
        double scratch = 0.0;
        radius.evaluate(cos_theta, r[i], scratch);
    }
    detail::finish_radius_grid(error_msg, status);
}

}  // namespace vorn_parameterization_mod
