// The liquid-drop deformation energy of a nucleus in a given shape, the
// shape's observables in physical units, and the public entry of the shape
// functionals the energy rests on.
//
//   E_def = E_s^0 (B_s - 1) + E_c^0 (B_c - 1) + E_k^0 (B_k - 1)   [MeV]
//
// with the sphere energies of two published liquid drops, I = (N - Z)/A:
//
//   Lublin-Strasbourg drop (LSD): K. Pomorski and J. Dudek, Phys. Rev. C 67,
//   044316 (2003):
//     E_s^0 = b_surf (1 - kappa_surf I^2) A^(2/3),  b_surf = 16.9707 MeV,
//             kappa_surf = 2.2938;
//     E_k^0 = b_curv (1 - kappa_curv I^2) A^(1/3),  b_curv = 3.8602 MeV,
//             kappa_curv = -2.3764;
//     E_c^0 = (3/5) e^2 Z^2 / (r0 A^(1/3)),  r0 = 1.21725 fm, e^2 = 1.44 MeV fm.
//
//   W. D. Myers and W. J. Swiatecki, Ark. Fys. 36, 343 (1967):
//     E_s^0 = a_s (1 - kappa I^2) A^(2/3),  a_s = 17.9439 MeV, kappa = 1.7826;
//     E_c^0 = c_3 Z^2 / A^(1/3),  c_3 = 0.7053 MeV = (3/5) e^2 / r0 with
//             r0 = 1.2249 fm; no curvature term.
//
// The Coulomb energy of the sphere scales as 1/r0: a caller's own r0 scales
// E_c^0 by r0_model / r0 (for LSD that is the formula itself).  The volume
// and symmetry terms, the pairing and the Coulomb exchange (Z^2/A) terms do
// not depend on the shape and drop out of the deformation energy.
#include "constants.hpp"
#include "grid_internal.hpp"
#include "message_text.hpp"
#include "neck_internal.hpp"
#include "nucleus_checks.hpp"
#include "shape_functionals_internal.hpp"

#include <vorn_parameterization.hpp>

#include <cmath>
#include <cstring>

namespace vorn_parameterization_mod {

namespace detail {

bool positive_finite(double value, std::string_view name, std::int32_t &status,
                     std::span<char> error_msg) noexcept {
    if (std::isfinite(value) && value > 0.0) {
        return true;
    }
    status = VORN_STATUS_INVALID_PARAMS;
    message_builder_t()
        .text(name)
        .text(" must be finite and positive, got: ")
        .scientific12(value)
        .assign_to(error_msg);
    return false;
}

bool within_bounds(double value, std::string_view name, double lowest, double highest,
                   std::int32_t &status, std::span<char> error_msg) noexcept {
    if (value >= lowest && value <= highest) {
        return true;
    }
    status = VORN_STATUS_INVALID_PARAMS;
    message_builder_t()
        .text(name)
        .text(" must lie within")
        .scientific12(lowest)
        .text(" ..")
        .scientific12(highest)
        .text(", got: ")
        .round_trip(value)
        .assign_to(error_msg);
    return false;
}

}  // namespace detail

namespace {

// The shape is judged on the grid the observables use (the neck finder's
// default), so both accept and reject the same shapes.
constexpr std::int32_t validation_grid_points = detail::default_neck_grid_points;

// ---------------------------------------------------------------------------
// The two parameter sets
// ---------------------------------------------------------------------------

struct liquid_drop_t {
    double surface;            // b_surf or a_s, MeV
    double surface_kappa;      // isospin factor of the surface term
    double curvature;          // b_curv, MeV (0: no curvature term)
    double curvature_kappa;    // isospin factor of the curvature term
    double coulomb_r0_scaled;  // E_c^0 A^(1/3) / Z^2 times r0, MeV fm
    double r0;                 // the model's radius constant, fm
};

// e^2 = 1.44 MeV fm, the value of the LSD paper.
constexpr double elementary_charge_squared = 1.44;

// Pomorski and Dudek, Phys. Rev. C 67, 044316 (2003).
constexpr liquid_drop_t lublin_strasbourg_drop{16.9707, 2.2938, 3.8602, -2.3764,
                                               0.6 * elementary_charge_squared, VORN_LSD_R0};

// Myers and Swiatecki, Ark. Fys. 36, 343 (1967): c_3 = 0.7053 MeV at
// r0 = 1.2249 fm, kept as the product so that the paper's c_3 comes back
// exactly at the paper's r0.
constexpr liquid_drop_t myers_swiatecki_drop{17.9439, 1.7826, 0.0, 0.0, 0.7053 * VORN_MS_R0,
                                             VORN_MS_R0};

// Whether Z, N and r0 make a nucleus whose energy stays finite; sets the
// status and message otherwise.
bool usable_nucleus(double protons, double neutrons, double r0, std::int32_t &status,
                    std::span<char> error_msg) noexcept {
    using detail::max_nucleon_number;
    using detail::positive_finite;
    using detail::within_bounds;
    return positive_finite(protons, "Proton number Z", status, error_msg) &&
           positive_finite(neutrons, "Neutron number N", status, error_msg) &&
           positive_finite(r0, detail::radius_constant_name, status, error_msg) &&
           within_bounds(protons, "Proton number Z", 0.0, max_nucleon_number, status, error_msg) &&
           within_bounds(neutrons, "Neutron number N", 0.0, max_nucleon_number, status, error_msg) &&
           within_bounds(r0, detail::radius_constant_bound_name, detail::min_radius_constant,
                         detail::max_radius_constant, status, error_msg);
}

const liquid_drop_t *model_constants(std::int32_t model) noexcept {
    switch (model) {
        case VORN_MODEL_LSD:
            return &lublin_strasbourg_drop;
        case VORN_MODEL_MS:
            return &myers_swiatecki_drop;
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Physical units
// ---------------------------------------------------------------------------

constexpr double fm2_per_barn = 100.0;

// beta_l = sqrt(4 pi (2l + 1)) <r^l P_l> / (3 A R0^l): the amplitude of
// R = R0 (1 + beta_l Y_l0) that gives the same moment to first order.  With
// <r^l P_l> = (A / V) q_l R0^l (q_l in units of R0, V = 4 pi / 3 in R0^3),
// beta_l = sqrt(4 pi (2l + 1)) q_l / (3 V).
double beta_from_moment(std::size_t l, double q_l, double volume) noexcept {
    const double order = static_cast<double>(2 * l + 1);
    return std::sqrt(4.0 * detail::pi * order) * q_l / (3.0 * volume);
}

void fill_observables(const vorn_observables_t &shape, double protons, double mass_number,
                      double radius, vorn_energy_t &energy) noexcept {
    // Mass-weighted moments of uniform density: <r^l P_l> = (A/V) q_l R0^l.
    const double density = mass_number / shape.volume;
    const double r2 = radius * radius;
    energy.q20 = 2.0 * density * shape.q[1] * r2 / fm2_per_barn;
    energy.q30 = density * shape.q[2] * (r2 * radius) / (fm2_per_barn * std::sqrt(fm2_per_barn));
    energy.q40 = density * shape.q[3] * (r2 * r2) / (fm2_per_barn * fm2_per_barn);
    energy.beta2 = beta_from_moment(2, shape.q[1], shape.volume);
    energy.beta3 = beta_from_moment(3, shape.q[2], shape.volume);
    energy.beta4 = beta_from_moment(4, shape.q[3], shape.volume);
    if (shape.neck_found == 0) {
        return;  // one bulge: no fragments, their fields stay 0
    }
    // The heavy fragment is the larger side; an exactly symmetric split names
    // the upper side.
    const bool heavy_up = shape.fraction_right >= shape.fraction_left;
    const double heavy = heavy_up ? shape.fraction_right : shape.fraction_left;
    const double light = heavy_up ? shape.fraction_left : shape.fraction_right;
    energy.neck_found = 1;
    energy.heavy_side = heavy_up ? 1 : -1;
    energy.a_heavy = mass_number * heavy;
    energy.a_light = mass_number * light;
    energy.z_heavy = protons * heavy;
    energy.z_light = protons * light;
    energy.r12_fm = shape.r12 * radius;
    energy.r_neck_fm = shape.r_neck * radius;
    energy.z_neck_fm = shape.z_neck * radius;
}

void fill_energy(const vorn_shape_functionals_t &b, const liquid_drop_t &drop, double protons,
                 double neutrons, double r0, vorn_energy_t &energy) noexcept {
    const double mass_number = energy.mass_number;
    const double asymmetry = (neutrons - protons) / mass_number;
    const double asymmetry2 = asymmetry * asymmetry;
    const double cube_root = std::cbrt(mass_number);
    energy.b_surface = b.b_surface;
    energy.b_coulomb = b.b_coulomb;
    energy.b_curvature = b.b_curvature;
    energy.e_surface_sphere = drop.surface * (1.0 - drop.surface_kappa * asymmetry2) *
                              (cube_root * cube_root);
    energy.e_curvature_sphere =
        drop.curvature * (1.0 - drop.curvature_kappa * asymmetry2) * cube_root;
    energy.e_coulomb_sphere = drop.coulomb_r0_scaled * (protons * protons) / (r0 * cube_root);
    energy.e_surface = energy.e_surface_sphere * (b.b_surface - 1.0);
    energy.e_coulomb = energy.e_coulomb_sphere * (b.b_coulomb - 1.0);
    energy.e_curvature = energy.e_curvature_sphere * (b.b_curvature - 1.0);
    energy.e_deformation = energy.e_surface + energy.e_coulomb + energy.e_curvature;
}

// The vector (1) (and (1, 0, 0, ...)) is the sphere itself: its functionals
// are 1 by definition, not to the rounding of a quadrature, so that its
// deformation energy is exactly 0.
bool is_sphere(std::span<const double> params) noexcept {
    if (params.empty() || params[0] != 1.0) {
        return false;
    }
    for (std::size_t k = 1; k < params.size() && k < 2 * detail::max_series_terms; ++k) {
        if (std::fabs(params[k]) >= detail::negligible_coefficient) {
            return false;
        }
    }
    return true;
}

// The functionals of a validated shape, or false with status 3 and a message
// where the quadrature cannot resolve it (a spheroid flatter than about
// c = 0.02, say): a value that is not converged is no result.
bool functionals_of_valid_shape(std::span<const double> params, vorn_shape_functionals_t &functionals,
                                std::int32_t &status, std::span<char> error_msg) noexcept {
    if (is_sphere(params)) {
        functionals = {1.0, 1.0, 1.0};
        return true;
    }
    if (detail::converged_shape_functionals(params, functionals)) {
        return true;
    }
    functionals = vorn_shape_functionals_t{};
    status = VORN_STATUS_INVALID_PARAMS;
    detail::message_builder_t()
        .text("Shape functionals do not converge (shape too flat, elongated or sharp), c = ")
        .scientific12(params[0])
        .assign_to(error_msg);
    return false;
}

}  // namespace

void compute_vorn_shape_functionals_s(std::span<const double> params,
                                      vorn_shape_functionals_t &functionals,
                                      std::int32_t &status, std::span<char> error_msg) {
    functionals = vorn_shape_functionals_t{};
    status = VORN_STATUS_OK;
    detail::fill_blanks(error_msg);
    {
        rho_z_grid_t grid;
        if (!detail::fill_valid_grid(params, validation_grid_points, grid, status, error_msg)) {
            return;
        }
    }  // released before the quadrature
    functionals_of_valid_shape(params, functionals, status, error_msg);
}

void compute_vorn_energy_s(std::span<const double> params, double protons, double neutrons,
                           std::int32_t model, double r0, vorn_energy_t &energy,
                           std::int32_t &status, std::span<char> error_msg) {
    // Every byte, padding included, so that a failed call leaves nothing but zeros.
    std::memset(&energy, 0, sizeof energy);
    status = VORN_STATUS_OK;
    detail::fill_blanks(error_msg);
    // The nucleus first: cheap, and a bad argument is the caller's mistake
    // whatever the shape.
    if (!usable_nucleus(protons, neutrons, r0, status, error_msg)) {
        return;
    }
    const liquid_drop_t *drop = model_constants(model);
    if (drop == nullptr) {
        status = VORN_STATUS_INVALID_PARAMS;
        detail::assign_message(error_msg,
                               "Unknown liquid-drop model (0: LSD, 1: Myers-Swiatecki)");
        return;
    }
    const double mass_number = protons + neutrons;
    // The observables validate the shape (statuses 1, 3, 4 and their messages).
    vorn_observables_t shape;
    compute_vorn_observables_s(params, mass_number, shape, status, error_msg);
    if (status != VORN_STATUS_OK) {
        return;
    }
    vorn_shape_functionals_t functionals;
    if (!functionals_of_valid_shape(params, functionals, status, error_msg)) {
        return;  // energy stays all zeros
    }
    energy.mass_number = mass_number;
    energy.r0_fm = r0;
    energy.radius_fm = r0 * std::cbrt(mass_number);
    fill_energy(functionals, *drop, protons, neutrons, r0, energy);
    fill_observables(shape, protons, mass_number, energy.radius_fm, energy);
}

}  // namespace vorn_parameterization_mod
