// The universal parameter set of the deformed Woods-Saxon potential:
// S. Cwiok, J. Dudek, W. Nazarewicz, J. Skalski and T. Werner, Comput. Phys.
// Commun. 46 (1987) 379, and the constants of CODATA 2018 (E. Tiesinga et
// al., Rev. Mod. Phys. 93 (2021) 025010).  The nucleon mass enters without a
// reduced-mass factor.
#ifndef VORN_MICRO_WOODS_SAXON_PARAMETERS_HPP
#define VORN_MICRO_WOODS_SAXON_PARAMETERS_HPP

#include <vorn_micro.hpp>

namespace vorn_micro_mod::detail {

// CODATA 2018.
inline constexpr double hbar_c = 197.3269804;                  // MeV fm
inline constexpr double neutron_mass = 939.56542052;          // m_n c^2, MeV
inline constexpr double proton_mass = 938.27208816;           // m_p c^2, MeV
inline constexpr double elementary_charge_squared = 1.439964547;  // e^2 / (4 pi eps0), MeV fm

// The part of the set that depends on the nucleon kind.
struct woods_saxon_kind_t {
    double radius_constant;             // r0, fm: R = r0 A^(1/3)
    double spin_orbit_radius_constant;  // r0_so, fm
    double spin_orbit_strength;         // lambda, dimensionless
    double mass;                        // m c^2, MeV
    double isospin_sign;                // depth V0 (1 + sign kappa I), I = (N - Z)/A
};

struct woods_saxon_parameters_t {
    double depth;                    // V0, MeV
    double isospin_factor;           // kappa
    double diffuseness;              // a, fm
    double spin_orbit_diffuseness;   // a_so, fm
    double coulomb_radius_constant;  // r_c, fm: charge uniform inside r_c A^(1/3)
    woods_saxon_kind_t neutron;
    woods_saxon_kind_t proton;

    [[nodiscard]] constexpr const woods_saxon_kind_t &of(NucleonKind kind) const noexcept {
        return kind == NucleonKind::proton ? proton : neutron;
    }
};

// Cwiok et al. (1987), the "universal" set.
inline constexpr woods_saxon_parameters_t universal_parameters{
    49.6, 0.86, 0.70, 0.70, 1.275,
    {1.347, 1.31, 35.0, neutron_mass, -1.0},
    {1.275, 1.32, 36.0, proton_mass, +1.0}};

}  // namespace vorn_micro_mod::detail

#endif  // VORN_MICRO_WOODS_SAXON_PARAMETERS_HPP
