// The bodies the exact and the fast C entries share, and the batch entry
// runs shape after shape: the same checks, copies and hand-over around one
// core procedure, `core`.
#ifndef VORN_PARAMETERIZATION_C_API_ENTRY_BODIES_HPP
#define VORN_PARAMETERIZATION_C_API_ENTRY_BODIES_HPP

#include "frame.hpp"

#include <vorn_parameterization.h>
#include <vorn_parameterization.hpp>

#include <cstdint>
#include <optional>
#include <span>

namespace vorn_parameterization_c_api_mod {

namespace core = vorn_parameterization_mod;

template <class Core>
int radii_at_thetas_body(Core core, const double *params, int n_params, const double *thetas,
                         int n_thetas, double *r, double *dr_dtheta, double z_shift) {
    if (n_thetas < 1) {
        return VORN_STATUS_BAD_COUNT;
    }
    zero_output(r, n_thetas);
    zero_output(dr_dtheta, n_thetas);
    const double_array_t owned_params = copy_in(params, n_params);
    const double_array_t owned_thetas = copy_in(thetas, n_thetas);
    const auto count = static_cast<std::size_t>(n_thetas);
    double_array_t radii(count);
    double_array_t derivatives(count);
    core(owned_params.span(), owned_thetas.span(), z_shift, radii.span(), derivatives.span());
    copy_out(radii, r, n_thetas);
    copy_out(derivatives, dr_dtheta, n_thetas);
    return VORN_STATUS_OK;
}

template <class Core>
int radii_at_thetas_entry(Core core, const double *params, int n_params, const double *thetas,
                          int n_thetas, double *r, double *dr_dtheta, double z_shift) noexcept {
    return unless_out_of_memory(
        [&] {
            return radii_at_thetas_body(core, params, n_params, thetas, n_thetas, r, dr_dtheta,
                                        z_shift);
        },
        [&] {
            zero_output(r, n_thetas);
            zero_output(dr_dtheta, n_thetas);
        },
        0, nullptr);
}

template <class Core>
int shape_body(Core core, const double *params, int n_params, int n_rho_grid, double *z_shift,
               double *r_theta_0, double *r_theta_pi, int msg_len, char *msg) {
    *z_shift = 0.0;
    *r_theta_0 = 0.0;
    *r_theta_pi = 0.0;
    if (n_rho_grid < 2) {
        deliver_message(msg_n_rho_grid, msg_len, msg);
        return VORN_STATUS_BAD_COUNT;
    }
    const double_array_t owned = copy_in(params, n_params);
    core_message_t message;
    double shift = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    bool is_star_convex = false;
    std::int32_t status = VORN_STATUS_OK;
    core(owned.span(), n_rho_grid, shift, top, bottom, is_star_convex, message.buffer(), status);
    *z_shift = shift;
    *r_theta_0 = top;
    *r_theta_pi = bottom;
    message.deliver(msg_len, msg);
    return status;
}

template <class Core>
int shape_entry(Core core, const double *params, int n_params, int n_rho_grid, double *z_shift,
                double *r_theta_0, double *r_theta_pi, int msg_len, char *msg) noexcept {
    return unless_out_of_memory(
        [&] {
            return shape_body(core, params, n_params, n_rho_grid, z_shift, r_theta_0, r_theta_pi,
                              msg_len, msg);
        },
        [&] {
            *z_shift = 0.0;
            *r_theta_0 = 0.0;
            *r_theta_pi = 0.0;
        },
        msg_len, msg);
}

template <class Core>
int radius_grid_body(Core core, const double *params, int n_params, int n_grid, double *r,
                     double *z_shift, int msg_len, char *msg) {
    zero_output(r, n_grid);
    *z_shift = 0.0;
    if (n_grid < 2) {
        deliver_message(msg_n_grid, msg_len, msg);
        return VORN_STATUS_BAD_COUNT;
    }
    const double_array_t owned = copy_in(params, n_params);
    double_array_t radii(static_cast<std::size_t>(n_grid));
    core_message_t message;
    double shift = 0.0;
    bool is_star_convex = false;
    std::int32_t status = VORN_STATUS_OK;
    core(owned.span(), n_grid, radii.span(), shift, is_star_convex, message.buffer(), status);
    copy_out(radii, r, n_grid);
    *z_shift = shift;
    message.deliver(msg_len, msg);
    return status;
}

template <class Core>
int radius_grid_entry(Core core, const double *params, int n_params, int n_grid, double *r,
                      double *z_shift, int msg_len, char *msg) noexcept {
    return unless_out_of_memory(
        [&] {
            return radius_grid_body(core, params, n_params, n_grid, r, z_shift, msg_len, msg);
        },
        [&] {
            zero_output(r, n_grid);
            *z_shift = 0.0;
        },
        msg_len, msg);
}

using span_in = std::span<const double>;
using span_out = std::span<double>;
using text_out = std::span<char>;

inline void exact_radii(span_in p, span_in t, double z, span_out r, span_out d) {
    core::compute_vorn_radius_and_derivative_at_thetas_s(p, t, z, r, d);
}
inline void fast_radii(span_in p, span_in t, double z, span_out r, span_out d) {
    core::compute_vorn_fast_radius_and_derivative_at_thetas_s(p, t, z, r, d);
}
inline void exact_shape(span_in p, std::int32_t n, double &z, double &a, double &b, bool &ok, text_out m,
                 std::int32_t &st) {
    core::compute_vorn_shape_s(p, n, z, a, b, ok, m, st);
}
inline void fast_shape(span_in p, std::int32_t n, double &z, double &a, double &b, bool &ok, text_out m,
                std::int32_t &st) {
    core::compute_vorn_fast_shape_s(p, n, z, a, b, ok, m, st);
}
inline void exact_grid(span_in p, std::int32_t n, span_out r, double &z, bool &ok, text_out m,
                std::int32_t &st) {
    core::compute_vorn_radius_grid_s(p, n, r, z, ok, m, std::nullopt, &st);
}
inline void fast_grid(span_in p, std::int32_t n, span_out r, double &z, bool &ok, text_out m,
               std::int32_t &st) {
    core::compute_vorn_fast_radius_grid_s(p, n, r, z, ok, m, std::nullopt, &st);
}


}  // namespace vorn_parameterization_c_api_mod

#endif
