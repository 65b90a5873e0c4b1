// From a parameter vector to a usable placement on the z axis: sample, validate,
// move by the centre-of-mass shift, then find the further shift that makes the
// shape star-convex about the origin.  The first failing step ends the call.
#include "grid_internal.hpp"
#include "message_text.hpp"

#include <vorn_parameterization.hpp>

#include <cmath>

namespace vorn_parameterization_mod {

void compute_vorn_shape_s(std::span<const double> params, std::int32_t n_rho_grid,
                          double &z_shift, double &r_theta_0, double &r_theta_pi,
                          bool &is_star_convex, std::span<char> error_msg,
                          std::int32_t &status) {
    detail::reset_placement(z_shift, r_theta_0, r_theta_pi, is_star_convex, error_msg, status);

    rho_z_grid_t grid;
    if (!detail::fill_valid_grid(params, n_rho_grid, grid, status, error_msg)) {
        return;
    }
    const double z_com = compute_vorn_z_shift_f(params);
    detail::move_rho_z_grid(grid, z_com);

    const detail::star_convexity_verdict_t verdict = detail::star_convexity_verdict(params, grid);
    detail::report_placement(params, z_com, verdict, z_shift, r_theta_0, r_theta_pi, is_star_convex,
                             error_msg, status);
}

void detail::reset_placement(double &z_shift, double &r_theta_0, double &r_theta_pi,
                             bool &is_star_convex, std::span<char> error_msg,
                             std::int32_t &status) noexcept {
    z_shift = 0.0;
    r_theta_0 = 0.0;
    r_theta_pi = 0.0;
    is_star_convex = false;
    detail::fill_blanks(error_msg);
    status = VORN_STATUS_OK;
}

void detail::report_placement(std::span<const double> params, double z_com,
                              const star_convexity_verdict_t &verdict, double &z_shift,
                              double &r_theta_0, double &r_theta_pi, bool &is_star_convex,
                              std::span<char> error_msg, std::int32_t &status) noexcept {
    if (!verdict.accepted) {
        status = VORN_STATUS_NOT_STAR_CONVEX;
        z_shift = 0.0;
        detail::assign_message(error_msg, detail::msg_not_star_convex);
        return;
    }
    const double c = params[0];
    z_shift = z_com + verdict.shift;
    r_theta_pi = std::fabs(z_shift - c);
    is_star_convex = true;
    r_theta_0 = z_shift + c;
    detail::fill_blanks(error_msg);
    status = VORN_STATUS_OK;
}

}  // namespace vorn_parameterization_mod
