// C++ interface of libvorn_micro: the microscopic part of the energy beside
// the shape library.  Everything lives in namespace vorn_micro_mod.
//
// Single-particle levels of the deformed Woods-Saxon potential with the
// universal parameter set (S. Cwiok, J. Dudek, W. Nazarewicz, J. Skalski and
// T. Werner, Comput. Phys. Commun. 46 (1987) 379) in a shape of
// libvorn_parameterization, diagonalised in the axially deformed
// harmonic-oscillator basis (docs/micro_levels.md).
//
// No procedure throws, keeps mutable state between calls, starts a thread or
// writes to a stream.  Read-only tables of oscillator functions at the
// quadrature nodes are built once per N_max, thread-safely, and shared.
#ifndef VORN_MICRO_HPP
#define VORN_MICRO_HPP

#include <span>
#include <string>
#include <vector>

#if defined(__GNUC__) || defined(__clang__)
#  define VORN_MICRO_API __attribute__((visibility("default")))
#else
#  define VORN_MICRO_API
#endif

namespace vorn_micro_mod {

enum class NucleonKind { neutron, proton };

// Lowest and highest oscillator shell cut N_max accepted.
inline constexpr int min_shells = 2;
inline constexpr int max_shells = 30;

struct BasisSettings {
    int n_max = 12;                // 2 n_perp + |Lambda| + n_z <= n_max, 2..30
    double hbar_omega0_mev = 0.0;  // 0: 41 A^(-1/3) MeV; else within 0.1..10 times that
    // Options for convergence studies; the defaults are what every caller wants.
    double frequency_ratio = 0.0;  // omega_perp / omega_z, 1/20..20; 0: from the shape's elongation
    int hermite_nodes = 0;         // Gauss-Hermite nodes along z, N_max + 2..400; 0: the default
    int laguerre_nodes = 0;        // Gauss-Laguerre nodes in rho^2, N_max / 2 + 2..200; 0: the default
};

struct SingleParticleLevel {
    double energy_mev;  // eigenvalue, MeV
    int omega2;         // 2 Omega > 0
    int parity;         // +1 / -1; 0 when not conserved (mass-asymmetric shape)
};

struct LevelsResult {
    // Ascending; one entry per Kramers pair (Omega and -Omega); all
    // eigenvalues of the truncated basis.
    std::vector<SingleParticleLevel> levels;
    double hbar_omega0_mev = 0.0;  // the oscillator quantum used
    double frequency_ratio = 0.0;  // omega_perp / omega_z used
    int status = 0;                // 0 ok, 1 / 3 / 4 the shape's validation, 3 bad input
    std::string message;           // one line when status != 0, else empty
};

// Levels of one nucleon kind for the shape params (the library's parameter
// vector: c, a3, a4, ...) of the nucleus with `protons` and `neutrons`.
// On failure levels is empty and status / message say why (one line): bad
// settings, Z or N below 2, the shape library's verdict on the shape, or a
// shape too deformed for the basis (its surface beyond the classical
// turning points of the basis' highest states; docs/micro_levels.md).
VORN_MICRO_API LevelsResult single_particle_levels(std::span<const double> params, int protons,
                                                   int neutrons, NucleonKind kind,
                                                   const BasisSettings &settings) noexcept;

}  // namespace vorn_micro_mod

// ---------------------------------------------------------------------------
// Shell and pairing corrections, microscopic-macroscopic energy
// ---------------------------------------------------------------------------
#include "vorn_micro_corrections.hpp"  // NOLINT(misc-header-include-cycle)

#endif  // VORN_MICRO_HPP
