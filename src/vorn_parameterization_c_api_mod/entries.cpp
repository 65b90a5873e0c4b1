// The C entries.  Each one zeroes its outputs, makes its own count
// checks, copies the caller's arrays, calls the core and hands the results and
// the message back; everything it owns is released when it returns, also when
// a heap request fails (status VORN_STATUS_NO_MEMORY, outputs zero).
#include "entry_bodies.hpp"
#include "frame.hpp"
#include "vorn_parameterization_mod/constants.hpp"

#include <vorn_parameterization.h>
#include <vorn_parameterization.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace core = vorn_parameterization_mod;
using namespace vorn_parameterization_c_api_mod;

// The elongation test is the core's own comparison, so a NaN c passes it.
using vorn_parameterization_mod::detail::min_elongation;

namespace {

std::size_t square(std::size_t n) noexcept { return n * n; }

void zero_inertia(int n_coordinates, double *inertia, double *inertia_hbar2_mev) noexcept {
    const std::size_t entries = n_coordinates > 0 ? square(static_cast<std::size_t>(n_coordinates)) : 0;
    zero_output(inertia, entries);
    if (inertia_hbar2_mev != nullptr) {
        zero_output(inertia_hbar2_mev, entries);
    }
}

int inertia_body(const double *params, int n_params, const int *coordinates, int n_coordinates,
                 double mass_number, double r0, double *inertia, double *inertia_hbar2_mev,
                 int msg_len, char *msg) {
    const std::size_t entries = n_coordinates > 0 ? square(static_cast<std::size_t>(n_coordinates)) : 0;
    zero_inertia(n_coordinates, inertia, inertia_hbar2_mev);
    if (n_coordinates < 1) {
        deliver_message(msg_n_coordinates, msg_len, msg);
        return VORN_STATUS_BAD_COUNT;
    }
    const double_array_t owned = copy_in(params, n_params);
    // The core refuses more coordinates than its capacity by their count
    // alone, so one past it stands for any larger count and nothing beyond
    // it is read.
    std::array<std::int32_t, core::vorn_inertia_coordinate_capacity + 1> owned_coordinates{};
    const std::size_t taken = std::min(static_cast<std::size_t>(n_coordinates), owned_coordinates.size());
    std::copy_n(coordinates, taken, owned_coordinates.begin());
    const std::size_t work = taken <= core::vorn_inertia_coordinate_capacity ? entries : 0;
    double_array_t tensor(work);
    double_array_t tensor_hbar2(inertia_hbar2_mev != nullptr ? work : 0);
    core_message_t message;
    std::int32_t status = VORN_STATUS_OK;
    core::compute_vorn_inertia_s(owned.span(), std::span<const std::int32_t>(owned_coordinates.data(), taken),
                                 mass_number, r0, tensor.span(), tensor_hbar2.span(), status,
                                 message.buffer());
    copy_out(tensor, inertia, entries);
    if (inertia_hbar2_mev != nullptr) {
        copy_out(tensor_hbar2, inertia_hbar2_mev, entries);
    }
    message.deliver(msg_len, msg);
    return status;
}


// A value of the parameter vector, or NaN (no status to say more) when the
// copy of the vector cannot be made.
template <class Value>
double value_unless_out_of_memory(Value value, const double *params, int n_params) noexcept {
    try {
        const double_array_t owned = copy_in(params, n_params);
        return value(owned.span());
    } catch (const std::bad_alloc &) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

void zero_profile(int n_z, double *z, double *rho, double *drho_dz) noexcept {
    zero_output(z, n_z);
    zero_output(rho, n_z);
    zero_output(drho_dz, n_z);
}

int rho_profile_body(const double *params, int n_params, int n_z, double *z, double *rho,
                     double *drho_dz, int msg_len, char *msg) {
    zero_profile(n_z, z, rho, drho_dz);
    if (n_z < 2) {
        deliver_message(msg_n_z, msg_len, msg);
        return VORN_STATUS_BAD_COUNT;
    }
    if (n_params < 1) {
        deliver_message(msg_empty_params, msg_len, msg);
        return VORN_STATUS_INVALID_PARAMS;
    }
    const double_array_t owned = copy_in(params, n_params);
    const double c = owned[0];
    if (c <= min_elongation) {
        deliver_message(msg_bad_elongation, msg_len, msg);
        return VORN_STATUS_INVALID_PARAMS;
    }
    // The shape is sampled tip to tip with its centre of mass at z = 0.
    const double z_shift = core::compute_vorn_z_shift_f(owned.span());
    const double z_start = z_shift - c;
    const double dz = (c + c) / static_cast<double>(n_z - 1);
    for (int i = 0; i < n_z; ++i) {
        const double z_i = i == 0 ? z_start : static_cast<double>(i) * dz + z_start;
        z[i] = z_i;
        core::compute_rho_at_z_s(owned.span(), z_i, z_shift, rho[i], &drho_dz[i]);
    }
    deliver_message({}, msg_len, msg);
    return VORN_STATUS_OK;
}

void zero_neck(double *z_neck, double *r_neck, int *neck_found) noexcept {
    *z_neck = 0.0;
    *r_neck = 0.0;
    *neck_found = 0;
}

int neck_body(const double *params, int n_params, double *z_neck, double *r_neck,
              int *neck_found) {
    zero_neck(z_neck, r_neck, neck_found);
    if (n_params <= 0) {
        return VORN_STATUS_INVALID_PARAMS;
    }
    const double_array_t owned = copy_in(params, n_params);
    if (owned[0] <= min_elongation) {
        return VORN_STATUS_INVALID_PARAMS;
    }
    double position = 0.0;
    double radius = 0.0;
    bool found = false;
    core::compute_vorn_neck_s(owned.span(), position, radius, found, std::nullopt);
    *z_neck = position;
    *r_neck = radius;
    *neck_found = found ? 1 : 0;
    return VORN_STATUS_OK;
}

int observables_body(const double *params, int n_params, double mass_number,
                     vorn_observables_t *observables, int msg_len, char *msg) {
    std::memset(observables, 0, sizeof *observables);
    const double_array_t owned = copy_in(params, n_params);
    core_message_t message;
    vorn_observables_t result;
    std::int32_t status = VORN_STATUS_OK;
    core::compute_vorn_observables_s(owned.span(), mass_number, result, status, message.buffer());
    std::memcpy(observables, &result, sizeof result);
    message.deliver(msg_len, msg);
    return status;
}

int energy_body(const double *params, int n_params, double protons, double neutrons, int model,
                double r0, vorn_energy_t *energy, int msg_len, char *msg) {
    std::memset(energy, 0, sizeof *energy);
    const double_array_t owned = copy_in(params, n_params);
    core_message_t message;
    vorn_energy_t result;
    std::int32_t status = VORN_STATUS_OK;
    core::compute_vorn_energy_s(owned.span(), protons, neutrons, model, r0, result, status,
                                message.buffer());
    std::memcpy(energy, &result, sizeof result);
    message.deliver(msg_len, msg);
    return status;
}

}  // namespace

extern "C" {

VORN_API double vorn_a2(const double *params, int n_params) {
    return value_unless_out_of_memory(
        [](std::span<const double> p) { return core::compute_vorn_a2_f(p); }, params, n_params);
}

VORN_API double vorn_z_shift(const double *params, int n_params) {
    return value_unless_out_of_memory(
        [](std::span<const double> p) { return core::compute_vorn_z_shift_f(p); }, params,
        n_params);
}

VORN_API int vorn_compute_rho_profile(const double *params, int n_params, int n_z, double *z,
                                      double *rho, double *drho_dz, int msg_len, char *msg) {
    return unless_out_of_memory(
        [&] { return rho_profile_body(params, n_params, n_z, z, rho, drho_dz, msg_len, msg); },
        [&] { zero_profile(n_z, z, rho, drho_dz); }, msg_len, msg);
}

VORN_API int vorn_compute_radius_and_derivative_at_thetas(const double *params, int n_params,
                                                          const double *thetas, int n_thetas,
                                                          double *r, double *dr_dtheta,
                                                          double z_shift) {
    return radii_at_thetas_entry(exact_radii, params, n_params, thetas, n_thetas, r, dr_dtheta,
                                 z_shift);
}

VORN_API int vorn_compute_shape(const double *params, int n_params, int n_rho_grid,
                                double *z_shift, double *r_theta_0, double *r_theta_pi,
                                int msg_len, char *msg) {
    return shape_entry(exact_shape, params, n_params, n_rho_grid, z_shift, r_theta_0, r_theta_pi,
                       msg_len, msg);
}

VORN_API int vorn_compute_neck(const double *params, int n_params, double *z_neck,
                               double *r_neck, int *neck_found) {
    return unless_out_of_memory(
        [&] { return neck_body(params, n_params, z_neck, r_neck, neck_found); },
        [&] { zero_neck(z_neck, r_neck, neck_found); }, 0, nullptr);
}

VORN_API int vorn_compute_radius_grid(const double *params, int n_params, int n_grid, double *r,
                                      double *z_shift, int msg_len, char *msg) {
    return radius_grid_entry(exact_grid, params, n_params, n_grid, r, z_shift, msg_len, msg);
}

VORN_API int vorn_compute_observables(const double *params, int n_params, double mass_number,
                                      vorn_observables_t *observables, int msg_len, char *msg) {
    return unless_out_of_memory(
        [&] { return observables_body(params, n_params, mass_number, observables, msg_len, msg); },
        [&] { std::memset(observables, 0, sizeof *observables); }, msg_len, msg);
}

VORN_API int vorn_compute_energy(const double *params, int n_params, double protons,
                                 double neutrons, int model, double r0, vorn_energy_t *energy,
                                 int msg_len, char *msg) {
    return unless_out_of_memory(
        [&] {
            return energy_body(params, n_params, protons, neutrons, model, r0, energy, msg_len,
                               msg);
        },
        [&] { std::memset(energy, 0, sizeof *energy); }, msg_len, msg);
}

VORN_API int vorn_compute_inertia(const double *params, int n_params, const int *coordinates,
                                  int n_coordinates, double mass_number, double r0, double *inertia,
                                  double *inertia_hbar2_mev, int msg_len, char *msg) {
    return unless_out_of_memory(
        [&] {
            return inertia_body(params, n_params, coordinates, n_coordinates, mass_number, r0,
                                inertia, inertia_hbar2_mev, msg_len, msg);
        },
        [&] { zero_inertia(n_coordinates, inertia, inertia_hbar2_mev); }, msg_len, msg);
}

VORN_API int vorn_library_version(int *major, int *minor, int *patch) {
    std::int32_t parts[3] = {0, 0, 0};
    core::get_vorn_library_version_s(parts[0], parts[1], parts[2]);
    int *const outputs[3] = {major, minor, patch};
    for (int i = 0; i < 3; ++i) {
        if (outputs[i] != nullptr) {
            *outputs[i] = parts[i];
        }
    }
    return VORN_STATUS_OK;
}

VORN_API int vorn_fast_compute_radius_and_derivative_at_thetas(const double *params, int n_params,
                                                               const double *thetas, int n_thetas,
                                                               double *r, double *dr_dtheta,
                                                               double z_shift) {
    return radii_at_thetas_entry(fast_radii, params, n_params, thetas, n_thetas, r, dr_dtheta,
                                 z_shift);
}

VORN_API int vorn_fast_compute_shape(const double *params, int n_params, int n_rho_grid,
                                     double *z_shift, double *r_theta_0, double *r_theta_pi,
                                     int msg_len, char *msg) {
    return shape_entry(fast_shape, params, n_params, n_rho_grid, z_shift, r_theta_0, r_theta_pi,
                       msg_len, msg);
}

VORN_API int vorn_fast_compute_radius_grid(const double *params, int n_params, int n_grid,
                                           double *r, double *z_shift, int msg_len, char *msg) {
    return radius_grid_entry(fast_grid, params, n_params, n_grid, r, z_shift, msg_len, msg);
}

}  // extern "C"
