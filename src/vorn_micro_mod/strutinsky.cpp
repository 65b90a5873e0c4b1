// Strutinsky shell correction: the smooth level density is each level's
// delta function folded with f((e - e_i)/gamma)/gamma, the Gaussian times the
// curvature-correction polynomial that leaves polynomials of degree <= order
// unchanged (V. M. Strutinsky, Nucl. Phys. A 95 (1967) 420; M. Brack et al.,
// Rev. Mod. Phys. 44 (1972) 320).  Every integral is the closed form below,
// so the smooth energy carries no quadrature error.
#include "number_text.hpp"
#include "root_finding.hpp"
#include "strutinsky.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

namespace vorn_micro_mod {
namespace {

constexpr double inverse_sqrt_pi = 0.5641895835477563;  // 1/sqrt(pi)

// The smooth Fermi level is found to this many MeV (far below any level
// spacing, far above the rounding of the particle count).
constexpr double fermi_tolerance_mev = 1e-11;
// The search shrinks the bracket at most this often (the bracket is a few
// hundred MeV wide, so 200 halvings reach any tolerance a double can hold).
constexpr int max_fermi_iterations = 200;
// The bracket of the smooth Fermi level opens this many widths beyond the
// lowest and the highest level used: the smoothing function has decayed to
// below 1e-40 there.
constexpr double bracket_widths = 10.0;

// Coefficient of H_n in the curvature-correction polynomial, n even:
// (-1)^(n/2) / (2^n (n/2)!).
double correction_coefficient(int n) {
    double c = 1.0;
    for (int k = 1; k <= n / 2; ++k) {
        c *= -1.0 / (4.0 * k);
    }
    return c;
}

}  // namespace

namespace detail {

std::string smoothing_settings_problem(const SmoothingSettings &settings) {
    if (!(settings.gamma_hbar_omega > 0.0) || !std::isfinite(settings.gamma_hbar_omega)) {
        return "Smoothing width gamma must be finite and positive";
    }
    if (settings.order < 0 || settings.order % 2 != 0 || settings.order > max_smoothing_order) {
        return "Smoothing order must be even, 0 to " + detail::number_text(max_smoothing_order) +
               ", got: " + detail::number_text(settings.order);
    }
    if (!(settings.cut_hbar_omega >= 0.0) || !std::isfinite(settings.cut_hbar_omega)) {
        return "Smoothing cut must be finite and >= 0 (0: every level)";
    }
    return {};
}

}  // namespace detail

// With c_n the coefficients above and H_n the physicists' Hermite polynomials:
//   f(u) = e^{-u^2}/sqrt(pi) sum c_n H_n(u),
//   int_{-inf}^u e^{-x^2} H_n = -e^{-u^2} H_{n-1}(u)      (n >= 1),
//   int_{-inf}^u x e^{-x^2} H_n = -e^{-u^2} (H_n(u)/2 + n H_{n-2}(u)),
// the last from x H_n = H_{n+1}/2 + n H_{n-1}.  The Hermite recurrence runs
// once up to `order`, collecting the three sums as it passes each even n.
SmoothingKernel smoothing_kernel(double u, int order) noexcept {
    const double gauss = std::exp(-u * u) * inverse_sqrt_pi;
    double weight_sum = 0.0;
    double count_sum = 0.0;
    double moment_sum = 0.0;
    double h_previous = 0.0;  // H_{n-1}
    double h_current = 1.0;   // H_n
    double h_before = 0.0;    // H_{n-2}
    for (int n = 0; n <= order; ++n) {
        if (n % 2 == 0) {
            const double c = correction_coefficient(n);
            weight_sum += c * h_current;
            count_sum += c * h_previous;  // H_{-1} counts as 0: the erf term stands for n = 0
            moment_sum += c * (0.5 * h_current + n * h_before);
        }
        const double h_next = 2.0 * u * h_current - 2.0 * n * h_previous;
        h_before = h_previous;
        h_previous = h_current;
        h_current = h_next;
    }
    return {gauss * weight_sum, 0.5 * std::erfc(-u) - gauss * count_sum, -gauss * moment_sum};
}

namespace {

struct SmoothSums {
    double count = 0.0;    // N~(lambda), both spins
    double energy = 0.0;   // E~(lambda)
    double density = 0.0;  // g~(lambda), both spins
};

SmoothSums smooth_sums(std::span<const double> levels, double lambda, double gamma, int order) {
    SmoothSums sums;
    for (const double e : levels) {
        const SmoothingKernel k = smoothing_kernel((lambda - e) / gamma, order);
        sums.count += 2.0 * k.count;
        sums.energy += 2.0 * (e * k.count + gamma * k.first_moment);
        sums.density += 2.0 * k.weight / gamma;
    }
    return sums;
}

// Smooth Fermi level: N~(lambda) = particles, with the smooth density as
// the slope.  N~ rises from 0 to twice the levels across the bracket; the
// curvature correction may make it wiggle, and the bracketed search then
// still ends on a crossing.
double smooth_fermi_level(std::span<const double> levels, int particles, double gamma,
                          int order) {
    const auto excess = [&](double lambda) {
        const SmoothSums sums = smooth_sums(levels, lambda, gamma, order);
        return detail::value_and_slope_t{sums.count - particles, sums.density};
    };
    return detail::bracketed_newton(excess, levels.front() - bracket_widths * gamma,
                                    levels.back() + bracket_widths * gamma, fermi_tolerance_mev,
                                    max_fermi_iterations);
}

double sharp_sum(std::span<const double> levels, int particles) {
    double sum = 0.0;
    for (int i = 0; i < particles / 2; ++i) {
        sum += 2.0 * levels[static_cast<std::size_t>(i)];
    }
    if (particles % 2 == 1) {
        sum += levels[static_cast<std::size_t>(particles / 2)];
    }
    return sum;
}

// Levels the smoothing runs over: all, or those below the sharp Fermi level
// (the last occupied level) plus the cut.
std::span<const double> levels_below_cut(std::span<const double> levels, int particles,
                                         double cut_mev) {
    if (cut_mev <= 0.0) {
        return levels;
    }
    const double limit = levels[static_cast<std::size_t>((particles - 1) / 2)] + cut_mev;
    const auto end = std::upper_bound(levels.begin(), levels.end(), limit);
    return levels.first(static_cast<std::size_t>(end - levels.begin()));
}

ShellCorrection refuse(std::string message) {
    ShellCorrection result;
    result.status = 3;
    result.message = std::move(message);
    return result;
}

}  // namespace

ShellCorrection shell_correction(std::span<const double> level_energies, int particles,
                                 double hbar_omega0_mev, const SmoothingSettings &settings) noexcept {
    if (particles < 1 || static_cast<std::size_t>(particles) > 2 * level_energies.size()) {
        return refuse("Particle number must lie between 1 and twice the number of levels, got: " +
                      detail::number_text(particles));
    }
    if (!(hbar_omega0_mev > 0.0) || !std::isfinite(hbar_omega0_mev)) {
        return refuse("hbar omega0 must be finite and positive");
    }
    if (std::string problem = detail::smoothing_settings_problem(settings); !problem.empty()) {
        return refuse(std::move(problem));
    }
    const double gamma = settings.gamma_hbar_omega * hbar_omega0_mev;
    const std::span<const double> used =
        levels_below_cut(level_energies, particles, settings.cut_hbar_omega * hbar_omega0_mev);
    ShellCorrection result;
    result.gamma_mev = gamma;
    result.levels_used = static_cast<int>(used.size());
    result.fermi_smooth_mev = smooth_fermi_level(used, particles, gamma, settings.order);
    const SmoothSums sums = smooth_sums(used, result.fermi_smooth_mev, gamma, settings.order);
    result.e_smooth_mev = sums.energy;
    result.density_smooth_per_mev = sums.density;
    result.e_sharp_mev = sharp_sum(level_energies, particles);
    result.e_shell_mev = result.e_sharp_mev - result.e_smooth_mev;
    return result;
}

}  // namespace vorn_micro_mod
