// The shift at which a shape comes closest to star convexity, reported without
// any acceptance rule: the front half of the shape pipeline followed by the
// golden-section search alone.
#include "constants.hpp"
#include "grid_internal.hpp"
#include "message_text.hpp"

#include <vorn_parameterization.hpp>

#include <array>

namespace vorn_parameterization_mod {

void compute_vorn_star_convexity_optimum_s(std::span<const double> params,
                                           std::int32_t n_rho_grid, double &optimal_shift,
                                           double &optimal_measure, bool &found,
                                           std::int32_t &status) {
    optimal_shift = 0.0;
    optimal_measure = detail::largest_double;
    found = false;
    status = VORN_STATUS_OK;

    // The builder's and the validation's texts are not passed back.
    std::array<char, detail::core_message_length> message{};
    rho_z_grid_t grid;
    if (!detail::fill_valid_grid(params, n_rho_grid, grid, status, message)) {
        return;
    }
    const double z_com = compute_vorn_z_shift_f(params);
    detail::move_rho_z_grid(grid, z_com);

    const double s_mid = golden_section_shift_f(params[0], grid);
    optimal_measure = star_convexity_measure_f(grid, s_mid);
    optimal_shift = s_mid + z_com;
    found = true;
    status = VORN_STATUS_OK;
}

}  // namespace vorn_parameterization_mod
