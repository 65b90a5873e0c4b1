// Validation of a sampled shape, in a fixed order that stops at the first
// failure: the grid was filled, rho is positive at every interior point, and
// f(u) stays clear of the beak threshold on a fixed 1001-point scan.
#include "constants.hpp"
#include "grid_internal.hpp"
#include "message_text.hpp"
#include "profile_internal.hpp"

#include <vorn_parameterization.hpp>

#include <array>
#include <cstddef>

namespace vorn_parameterization_mod {

namespace {

// rho at or below this at an interior point makes the shape unusable.
constexpr double min_interior_rho = 1e-12;
// f(u) below this somewhere is too close to the beak singularity; the same
// constant is quoted in the message.
constexpr double beak_threshold = 0.001;
}  // namespace

void validate_rho_grid_s(const rho_z_grid_t &grid, std::span<const double> params, bool &is_valid,
                         std::int32_t &status, std::span<char> error_msg) noexcept {
    detail::validate_rho_grid(grid, params, detail::beak_scan_minimum, is_valid, status, error_msg);
}

void detail::validate_rho_grid(const rho_z_grid_t &grid, std::span<const double> params, beak_scan_t beak_scan,
                               bool &is_valid, std::int32_t &status, std::span<char> error_msg) noexcept {
    status = VORN_STATUS_OK;
    is_valid = true;
    detail::fill_blanks(error_msg);

    if (!grid.initialized) {
        is_valid = false;
        status = VORN_STATUS_INVALID_GRID;
        detail::assign_message(error_msg, detail::msg_grid_not_initialized);
        return;
    }

    // The end points are the tips, where rho is 0 by construction.
    const std::size_t points = detail::usable_points(grid, grid.z, grid.rho);
    for (std::size_t i = 1; i + 1 < points; ++i) {
        if (grid.rho[i] <= min_interior_rho) {
            is_valid = false;
            status = VORN_STATUS_INVALID_GRID;
            detail::message_builder_t()
                .text("Invalid shape: rho <= 0 at z = ")
                .scientific12(grid.z[i])
                .text(", rho = ")
                .scientific12(grid.rho[i])
                .assign_to(error_msg);
            return;
        }
    }

    const detail::beak_minimum_t minimum = beak_scan(params);
    if (minimum.f_min < beak_threshold) {
        is_valid = false;
        status = VORN_STATUS_BEAK;
        detail::message_builder_t()
            .text("Shape too close to beak singularity: f_min = ")
            .scientific10(minimum.f_min)
            .text(" < threshold = ")
            .scientific10(beak_threshold)
            .text(" at u = ")
            .fixed6(minimum.u_at_min)
            .assign_to(error_msg);
    }
}

}  // namespace vorn_parameterization_mod
