// Shell and pairing corrections and the microscopic-macroscopic energy of
// libvorn_micro (docs/physics.md, "Shell and pairing corrections").  Part of
// the C++ core API of the library; include/vorn_micro.hpp includes it.
//
// Energies in MeV, densities per MeV.  Every level of a spectrum stands for a
// Kramers pair: it holds two time-reversed states.  No procedure throws,
// keeps state between calls or writes to a stream; status and message follow
// the levels' convention (0 ok, 3 bad input, with one line saying why).
#ifndef VORN_MICRO_CORRECTIONS_HPP
#define VORN_MICRO_CORRECTIONS_HPP

#include "vorn_micro.hpp"  // NOLINT(misc-header-include-cycle)
#include "vorn_parameterization.h"

#include <span>
#include <string>
#include <vector>

namespace vorn_micro_mod {

// Strutinsky smoothing: a Gaussian of width gamma = gamma_hbar_omega * hbar
// omega0 times the curvature-correction polynomial of degree `order` (even),
// over every level, or only those below the sharp Fermi level plus
// cut_hbar_omega * hbar omega0 when cut_hbar_omega > 0 (plateau studies).
struct SmoothingSettings {
    double gamma_hbar_omega = 1.2;
    int order = 6;
    double cut_hbar_omega = 0.0;
};

// The smoothing function f(u) = exp(-u^2)/sqrt(pi) L_M^(1/2)(u^2), M = order/2,
// written as sum over even n <= order of (-1)^(n/2) H_n(u) / (2^n (n/2)!),
// and its integrals from -infinity to u in closed form (erf and Hermite
// polynomials): the count int f and the first moment int x f.
struct SmoothingKernel {
    double weight = 0.0;        // f(u)
    double count = 0.0;         // int_{-inf}^{u} f(x) dx
    double first_moment = 0.0;  // int_{-inf}^{u} x f(x) dx
};
VORN_MICRO_API SmoothingKernel smoothing_kernel(double u, int order) noexcept;

// Shell correction of one kind of nucleon.
struct ShellCorrection {
    double e_shell_mev = 0.0;          // e_sharp_mev - e_smooth_mev
    double e_sharp_mev = 0.0;          // sum of the occupied level energies (two per level)
    double e_smooth_mev = 0.0;         // the same sum over the smooth density
    double fermi_smooth_mev = 0.0;     // smooth Fermi level: N~(lambda) = particles
    double density_smooth_per_mev = 0.0;  // smooth single-particle density at it (both spins)
    double gamma_mev = 0.0;            // smoothing width used
    int levels_used = 0;               // levels the smoothing ran over (after the cut)
    int status = 0;
    std::string message;
};

// Shell correction of `particles` nucleons in the ascending level energies
// (one per Kramers pair) with smoothing unit hbar_omega0_mev.  status 3 when
// particles < 1 or exceeds twice the levels, hbar_omega0_mev or the width is
// not > 0, or the order is odd, negative or above max_smoothing_order.
VORN_MICRO_API ShellCorrection shell_correction(std::span<const double> level_energies,
                                                int particles, double hbar_omega0_mev,
                                                const SmoothingSettings &settings) noexcept;

// Highest curvature-correction order accepted.
inline constexpr int max_smoothing_order = 20;

// BCS pairing correction of one kind of nucleon (constant strength G fixed by
// the uniform model with average gap 12/sqrt(A) MeV).
struct PairingCorrection {
    double e_pair_mev = 0.0;           // e_bcs_mev - e_sharp_window_mev - e_pair_average_mev
    double e_bcs_mev = 0.0;            // sum 2 e v^2 - gap^2/G over the window
    double e_sharp_window_mev = 0.0;   // sum 2 e over the window's occupied levels
    double e_pair_average_mev = 0.0;   // uniform model: g Omega (Omega - sqrt(Omega^2 + gap~^2))
    double gap_mev = 0.0;              // BCS gap; 0 when it collapses (a normal result)
    double fermi_mev = 0.0;            // BCS Fermi level (collapsed: midway between the
                                       // last occupied and the first empty level)
    double strength_mev = 0.0;         // G
    double average_gap_mev = 0.0;      // 12/sqrt(A)
    double window_half_width_mev = 0.0;  // Omega = n~/g~
    int window_first = 0;              // index of the window's lowest level
    int window_levels = 0;             // levels in the window (the blocked one included)
    int blocked_level = -1;            // odd particle number: the level it blocks
    std::vector<double> v2;            // occupation of every level (0..1; blocked: 0.5)
    int status = 0;
    std::string message;
};

// Pairing correction of `particles` nucleons in the ascending level energies
// of a nucleus of mass_number nucleons, with pair_density_per_mev the smooth
// density of pair levels at the smooth Fermi level (half the Strutinsky
// density).  status 3 when particles < 1 or exceeds twice the levels,
// mass_number < 1 or the density is not > 0.
VORN_MICRO_API PairingCorrection pairing_correction(std::span<const double> level_energies,
                                                    int particles, int mass_number,
                                                    double pair_density_per_mev) noexcept;

// Every setting of the microscopic energy.
struct MicroSettings {
    BasisSettings basis;
    SmoothingSettings smoothing;
    int model = VORN_MODEL_LSD;  // macroscopic model (VORN_MODEL_LSD, VORN_MODEL_MS)
    double r0_fm = VORN_LSD_R0;  // its radius constant
};

// Levels of one kind with their shell and pairing corrections.
struct NucleonCorrections {
    LevelsResult levels;
    ShellCorrection shell;
    PairingCorrection pairing;  // pairing.v2: occupation of every level
    int status = 0;
    std::string message;
};

// The default oscillator quantum 41 A^(-1/3) MeV, as single_particle_levels
// computes it for hbar_omega0_mev = 0: 41 / cbrt(A); 0 for A < 1.
VORN_MICRO_API double default_hbar_omega0_mev(int mass_number) noexcept;

// Levels of `kind` in the shape with their corrections.  status as the
// levels', or 3 when the basis holds fewer states than particles or the Fermi
// level lies in the continuum (lambda >= 0, or no bound level left for the
// last nucleon); the parts then hold what was computed up to the failure.
VORN_MICRO_API NucleonCorrections nucleon_corrections(std::span<const double> params, int protons,
                                                      int neutrons, NucleonKind kind,
                                                      const MicroSettings &settings) noexcept;

// Energy relative to the spherical liquid drop:
// e_total = e_deformation + sum over n, p of (e_shell + e_pair).
struct MicroEnergy {
    double e_deformation_mev = 0.0;  // macroscopic deformation energy (the model's E_def)
    double e_shell_n_mev = 0.0;
    double e_shell_p_mev = 0.0;
    double e_pair_n_mev = 0.0;
    double e_pair_p_mev = 0.0;
    double gap_n_mev = 0.0;
    double gap_p_mev = 0.0;
    double fermi_n_mev = 0.0;        // BCS Fermi levels (see PairingCorrection::fermi_mev)
    double fermi_p_mev = 0.0;
    double e_micro_mev = 0.0;        // shell + pairing, both kinds
    double e_total_mev = 0.0;        // e_deformation_mev + e_micro_mev
    double hbar_omega0_mev = 0.0;    // oscillator quantum of the basis and the smoothing unit
    int status = 0;                  // 0, or the first failure's (macroscopic, n, p)
    std::string message;             // every field above is 0 when status != 0
};

VORN_MICRO_API MicroEnergy micro_energy(std::span<const double> params, int protons, int neutrons,
                                        const MicroSettings &settings) noexcept;

}  // namespace vorn_micro_mod

#endif
