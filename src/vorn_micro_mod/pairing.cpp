// BCS pairing correction with a constant strength G fixed by the uniform
// model (S. G. Nilsson et al., Nucl. Phys. A 131 (1969) 1; M. Brack et al.,
// Rev. Mod. Phys. 44 (1972) 320): pair levels of density g~ spread evenly
// over a window of half-width Omega = n~/g~ on each side of the Fermi level
// give the average gap Delta~ = 12/sqrt(A) MeV when 1/G = g~ arsinh(Omega/Delta~).
// The same G acts on the real levels of the window; the correction is what
// the real levels gain beyond the uniform model's pairing energy.
//
// An odd particle sits alone in the lowest level above the even core (the
// blocked level): it leaves the pairing problem, which runs on the other
// levels of the window with the even number of remaining particles.
#include "number_text.hpp"
#include "root_finding.hpp"

#include <vorn_micro.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vorn_micro_mod {
namespace {

// Average gap of the uniform model, Delta~ = average_gap_numerator / sqrt(A) MeV.
constexpr double average_gap_numerator_mev = 12.0;
// Pair levels in the window on each side: round(sqrt(window_factor * N_q)).
constexpr double window_factor = 15.0;
// The BCS Fermi level and gap are found to this many MeV.
constexpr double bcs_tolerance_mev = 1e-12;
// Each bisection halves its bracket at most this often.
constexpr int max_bisection_steps = 200;
// Bracket of the BCS Fermi level: this many gaps plus one MeV beyond the
// window's outer levels, where the occupations are 0 or 1 to double precision.
constexpr double fermi_bracket_gaps = 1e3;

struct Window {
    std::vector<double> energies;  // the window's levels, the blocked one left out
    int pairs = 0;                 // particle pairs in them
};

struct BcsState {
    double fermi = 0.0;
    double gap = 0.0;
};

double occupation(double e, double fermi, double gap) {
    const double x = e - fermi;
    const double quasi = std::sqrt(x * x + gap * gap);
    return 0.5 * (1.0 - x / quasi);
}

// Pair count and its derivative d/dlambda sum v^2 = sum gap^2 / (2 E^3).
detail::value_and_slope_t pair_excess(const Window &window, double fermi, double gap) {
    double count = 0.0;
    double slope = 0.0;
    for (const double e : window.energies) {
        const double x = e - fermi;
        const double quasi = std::sqrt(x * x + gap * gap);
        count += 0.5 * (1.0 - x / quasi);
        slope += 0.5 * gap * gap / (quasi * quasi * quasi);
    }
    return {count - window.pairs, slope};
}

// Fermi level that holds window.pairs pairs for a gap > 0: the pair count
// rises strictly with lambda, so the bracketed search cannot miss.
double fermi_for_gap(const Window &window, double gap) {
    return detail::bracketed_newton([&](double fermi) { return pair_excess(window, fermi, gap); },
                                    window.energies.front() - fermi_bracket_gaps * gap - 1.0,
                                    window.energies.back() + fermi_bracket_gaps * gap + 1.0,
                                    bcs_tolerance_mev, max_bisection_steps);
}

// sum 1/E_k - 2/G: positive while the gap is below the BCS solution.
double gap_equation(const Window &window, double fermi, double gap, double strength) {
    double sum = 0.0;
    for (const double e : window.energies) {
        const double x = e - fermi;
        sum += 1.0 / std::sqrt(x * x + gap * gap);
    }
    return sum - 2.0 / strength;
}

// Sharp Fermi level of the window: midway between its last occupied and its
// first empty level.
double sharp_fermi(const Window &window) {
    const auto last = static_cast<std::size_t>(window.pairs - 1);
    return 0.5 * (window.energies[last] + window.energies[last + 1]);
}

// Gap and Fermi level solving both BCS equations.  The gap collapses when
// even the sharp Fermi surface cannot satisfy the gap equation, or when the
// window has no empty (or no occupied) level to scatter pairs into.
BcsState solve_bcs(const Window &window, double strength) {
    const auto levels = static_cast<int>(window.energies.size());
    if (levels == 0) {
        return {};
    }
    if (window.pairs == 0 || window.pairs == levels) {
        return {window.pairs == 0 ? window.energies.front() : window.energies.back(), 0.0};
    }
    const double sharp = sharp_fermi(window);
    if (gap_equation(window, sharp, 0.0, strength) <= 0.0) {
        return {sharp, 0.0};
    }
    // At gap = levels G/2 every 1/E_k is at most 2/(levels G): the sum stays
    // below 2/G, so the solution lies in (0, high].
    double low = 0.0;
    double high = 0.5 * levels * strength;
    for (int i = 0; i < max_bisection_steps && high - low > bcs_tolerance_mev; ++i) {
        const double middle = 0.5 * (low + high);
        if (gap_equation(window, fermi_for_gap(window, middle), middle, strength) > 0.0) {
            low = middle;
        } else {
            high = middle;
        }
    }
    const double gap = 0.5 * (low + high);
    return {fermi_for_gap(window, gap), gap};
}

PairingCorrection refuse(std::string message) {
    PairingCorrection result;
    result.status = 3;
    result.message = std::move(message);
    return result;
}

// Occupations of every level: 1 below the window, BCS inside, 0 above, 1/2
// for the blocked level (one of its two states).
std::vector<double> occupations(std::span<const double> levels, const PairingCorrection &r,
                                int filled) {
    std::vector<double> v2(levels.size(), 0.0);
    const int end = r.window_first + r.window_levels;
    for (int i = 0; i < static_cast<int>(levels.size()); ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (i == r.blocked_level) {
            v2[k] = 0.5;
        } else if (i < r.window_first) {
            v2[k] = 1.0;
        } else if (i < end) {
            v2[k] = r.gap_mev > 0.0 ? occupation(levels[k], r.fermi_mev, r.gap_mev)
                                    : (i < filled ? 1.0 : 0.0);
        }
    }
    return v2;
}

}  // namespace

PairingCorrection pairing_correction(std::span<const double> level_energies, int particles,
                                     int mass_number, double pair_density_per_mev) noexcept {
    if (particles < 1 || static_cast<std::size_t>(particles) > 2 * level_energies.size()) {
        return refuse("Particle number must lie between 1 and twice the number of levels, got: " +
                      detail::number_text(particles));
    }
    if (mass_number < 1) {
        return refuse("Mass number must be positive, got: " + detail::number_text(mass_number));
    }
    if (!(pair_density_per_mev > 0.0) || !std::isfinite(pair_density_per_mev)) {
        return refuse("Smooth pair-level density must be finite and positive");
    }
    const int levels = static_cast<int>(level_energies.size());
    const int filled = particles / 2;
    const int blocked = particles % 2 == 1 ? filled : -1;
    const auto half_window = static_cast<int>(std::lround(std::sqrt(window_factor * particles)));

    PairingCorrection result;
    result.blocked_level = blocked;
    result.window_first = std::max(0, filled - half_window);
    const int window_end = std::min(levels, filled + half_window + (blocked >= 0 ? 1 : 0));
    result.window_levels = window_end - result.window_first;

    Window window;
    window.pairs = filled - result.window_first;
    for (int i = result.window_first; i < window_end; ++i) {
        if (i != blocked) {
            window.energies.push_back(level_energies[static_cast<std::size_t>(i)]);
        }
    }
    for (int i = 0; i < window.pairs; ++i) {
        result.e_sharp_window_mev += 2.0 * window.energies[static_cast<std::size_t>(i)];
    }

    result.average_gap_mev = average_gap_numerator_mev / std::sqrt(static_cast<double>(mass_number));
    const double g = pair_density_per_mev;
    const double omega = half_window / g;
    result.window_half_width_mev = omega;
    result.strength_mev = 1.0 / (g * std::asinh(omega / result.average_gap_mev));
    result.e_pair_average_mev =
        g * omega * (omega - std::sqrt(omega * omega + result.average_gap_mev * result.average_gap_mev));

    const BcsState bcs = solve_bcs(window, result.strength_mev);
    result.gap_mev = bcs.gap;
    result.fermi_mev = bcs.fermi;
    if (bcs.gap > 0.0) {
        for (const double e : window.energies) {
            result.e_bcs_mev += 2.0 * e * occupation(e, bcs.fermi, bcs.gap);
        }
        result.e_bcs_mev -= bcs.gap * bcs.gap / result.strength_mev;
    } else {
        result.e_bcs_mev = result.e_sharp_window_mev;
    }
    result.e_pair_mev = result.e_bcs_mev - result.e_sharp_window_mev - result.e_pair_average_mev;
    result.v2 = occupations(level_energies, result, filled);
    return result;
}

}  // namespace vorn_micro_mod
