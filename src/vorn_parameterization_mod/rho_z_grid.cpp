// The profile sampled at n equally spaced points of [-c, c].  The grid loop
// keeps the arithmetic order z_i = i*dz - c, u = z_i*(1/c), q = f*(1/c), so that
// every sampled value is bit-reproducible.
#include "constants.hpp"
#include "grid_internal.hpp"
#include "message_text.hpp"
#include "profile_internal.hpp"

#include <vorn_parameterization.hpp>

#include <cmath>
#include <cstdint>

namespace vorn_parameterization_mod {

namespace {

void reset_grid(rho_z_grid_t &grid) noexcept {
    grid.z.release();
    grid.rho.release();
    grid.drho_dz.release();
    grid.n = 0;
    grid.z_min = 0.0;
    grid.z_max = 0.0;
    grid.initialized = false;
}

}  // namespace

void detail::move_rho_z_grid(rho_z_grid_t &grid, double shift) noexcept {
    for (double &z : grid.z.span()) {
        z = z + shift;
    }
    grid.z_min = grid.z_min + shift;
    grid.z_max = grid.z_max + shift;
}

bool detail::fill_valid_grid(std::span<const double> params, std::int32_t n, rho_z_grid_t &grid,
                             std::int32_t &status, std::span<char> error_msg) {
    compute_rho_z_grid_s(params, n, grid, status, error_msg);
    if (status != VORN_STATUS_OK) {
        return false;
    }
    bool is_valid = false;
    validate_rho_grid_s(grid, params, is_valid, status, error_msg);
    return is_valid;
}

bool detail::start_rho_z_grid(std::span<const double> params, std::int32_t n, rho_z_grid_t &grid,
                              std::int32_t &status, std::span<char> error_msg) {
    reset_grid(grid);
    status = VORN_STATUS_OK;
    detail::fill_blanks(error_msg);

    if (params.empty()) {
        status = VORN_STATUS_INVALID_PARAMS;
        detail::assign_message(error_msg, detail::msg_empty_params);
        return false;
    }
    const double c = params[0];
    if (c <= detail::min_elongation) {
        status = VORN_STATUS_INVALID_PARAMS;
        detail::message_builder_t()
            .text("Elongation c must be positive, got: ")
            .scientific12(c)
            .assign_to(error_msg);
        return false;
    }
    const auto count = static_cast<std::size_t>(n > 0 ? n : 0);
    grid.n = n;
    grid.z = double_array_t(count);
    grid.rho = double_array_t(count);
    grid.drho_dz = double_array_t(count);
    grid.z_min = -c;
    grid.z_max = c;
    return true;
}

double detail::rho_z_grid_spacing(const rho_z_grid_t &grid) noexcept {
    // A single point has no spacing; it is placed at the lower tip, where the
    // profile is cut to zero like every end point.
    const double c = grid.z_max;
    return grid.z.size() > 1 ? (c + c) / static_cast<double>(static_cast<std::int64_t>(grid.n) - 1)
                             : 0.0;
}

void compute_rho_z_grid_s(std::span<const double> params, std::int32_t n, rho_z_grid_t &grid,
                          std::int32_t &status, std::span<char> error_msg) {
    if (!detail::start_rho_z_grid(params, n, grid, status, error_msg)) {
        return;
    }
    const double c = params[0];
    const double ic = 1.0 / c;
    const detail::profile_series_t series(params);
    const double dz = detail::rho_z_grid_spacing(grid);
    for (std::size_t i = 0; i < grid.z.size(); ++i) {
        const double z = static_cast<double>(i) * dz - c;
        const double u = z * ic;
        grid.z[i] = z;
        if (std::fabs(u) >= detail::tip_cut_u) {
            continue;  // rho and drho/dz stay 0 at the tips
        }
        detail::profile_value_t value;
        series.evaluate(u, true, false, value);
        const double q = value.f * ic;
        if (q > 0.0) {
            grid.rho[i] = std::sqrt(q);
            grid.drho_dz[i] = value.df_du / ((c + c) * std::sqrt(value.f * c));
        }
    }
    grid.initialized = true;
}

}  // namespace vorn_parameterization_mod
