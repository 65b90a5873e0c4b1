// Strutinsky smoothing: the closed forms against numerical integration, the
// curvature correction's defining property, and two spectra whose smooth
// energy is known in closed form (the equidistant comb and the spherical
// harmonic oscillator).
#include <vorn_micro.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using vorn_micro_mod::shell_correction;
using vorn_micro_mod::smoothing_kernel;
using vorn_micro_mod::SmoothingSettings;

// The smoothing function from its Laguerre form exp(-u^2)/sqrt(pi)
// L_M^(1/2)(u^2), by the Laguerre recurrence, independent of the Hermite sums
// the library uses.
double laguerre_form(double u, int order) {
    const double alpha = 0.5;
    const double x = u * u;
    double previous = 1.0;
    double current = 1.0 + alpha - x;
    const int m = order / 2;
    if (m == 0) {
        current = 1.0;
    }
    for (int k = 1; k < m; ++k) {
        const double next = ((2.0 * k + 1.0 + alpha - x) * current - (k + alpha) * previous) / (k + 1.0);
        previous = current;
        current = next;
    }
    return std::exp(-x) / std::sqrt(M_PI) * current;
}

// Composite Simpson from far in the Gaussian tail to u.
template <class F>
double integrate_to(double u, F f) {
    constexpr double tail = -14.0;
    constexpr int panels = 20000;
    const double h = (u - tail) / panels;
    double sum = f(tail) + f(u);
    for (int i = 1; i < panels; ++i) {
        sum += (i % 2 == 1 ? 4.0 : 2.0) * f(tail + i * h);
    }
    return sum * h / 3.0;
}

TEST(SmoothingKernel, ClosedFormsAgreeWithNumericalIntegration) {
    for (const int order : {0, 2, 4, 6, 10}) {
        for (const double u : {-3.0, -1.1, -0.2, 0.0, 0.7, 1.9, 4.5}) {
            const auto k = smoothing_kernel(u, order);
            const auto f = [order](double x) { return laguerre_form(x, order); };
            const auto xf = [order](double x) { return x * laguerre_form(x, order); };
            EXPECT_NEAR(k.weight, laguerre_form(u, order), 1e-13) << order << " " << u;
            EXPECT_NEAR(k.count, integrate_to(u, f), 1e-11) << order << " " << u;
            EXPECT_NEAR(k.first_moment, integrate_to(u, xf), 1e-11) << order << " " << u;
        }
    }
}

// The curvature correction of order 2M keeps polynomials up to degree 2M + 1:
// the function integrates to 1 and its even moments 2..2M vanish.
TEST(SmoothingKernel, CorrectionAnnihilatesMomentsUpToItsOrder) {
    for (const int order : {2, 4, 6, 8}) {
        EXPECT_NEAR(smoothing_kernel(14.0, order).count, 1.0, 1e-14);
        for (int power = 2; power <= order; power += 2) {
            const double moment = integrate_to(14.0, [order, power](double x) {
                return std::pow(x, power) * laguerre_form(x, order);
            });
            EXPECT_NEAR(moment, 0.0, 1e-9) << order << " " << power;
        }
    }
}

// Equally spaced levels have a constant smooth density 2/d: at every even
// filling the smooth Fermi level lies midway between the last occupied and the
// first empty level, and the shell correction is -d/12, the Euler-Maclaurin
// term between the sum over the levels of the smooth (differentiable) level
// energies and its integral (up to terms of order exp(-(pi gamma/d)^2)).
TEST(ShellCorrection, EquidistantSpectrumGivesTheEulerMaclaurinTerm) {
    constexpr double spacing = 0.7;
    std::vector<double> levels;
    for (int i = 0; i < 200; ++i) {
        levels.push_back(-80.0 + spacing * i);
    }
    for (const int order : {2, 4, 6}) {
        for (const double gamma : {2.0, 3.0}) {
            SmoothingSettings settings{gamma, order, 0.0};
            const auto r = shell_correction(levels, 180, spacing, settings);
            ASSERT_EQ(r.status, 0) << r.message;
            EXPECT_NEAR(r.e_shell_mev, -spacing / 12.0, 1e-9) << order << " " << gamma;
            EXPECT_NEAR(r.fermi_smooth_mev, -80.0 + spacing * 89.5, 1e-9);
            EXPECT_NEAR(r.density_smooth_per_mev, 2.0 / spacing, 1e-9);
        }
    }
}

// Spherical oscillator, hbar omega = 1: shell S holds (S + 1)(S + 2) states at
// x = S + 3/2, whose smooth density is x^2 - 1/4.  The smooth count is
// x^3/3 - x/4 and the smooth energy x^4/4 - x^2/8 - 17/960 (the constant is
// the Euler-Maclaurin term, as -d/12 is for equidistant levels).
// On the plateau (gamma = 1.5, orders 4 and 6) the Strutinsky values agree.
TEST(ShellCorrection, SphericalOscillatorMatchesItsSmoothEnergy) {
    std::vector<double> levels;
    for (int shell = 0; shell < 30; ++shell) {
        levels.insert(levels.end(), static_cast<std::size_t>((shell + 1) * (shell + 2) / 2), shell + 1.5);
    }
    struct Case {
        int particles;
        double shell_sign;  // closed shells are bound extra, mid-shell fillings less
    };
    for (const Case c : {Case{70, -1.0}, Case{168, -1.0}, Case{92, 1.0}, Case{140, 1.0}}) {
        double x = std::cbrt(3.0 * c.particles);
        for (int i = 0; i < 50; ++i) {
            x -= (x * x * x / 3.0 - x / 4.0 - c.particles) / (x * x - 0.25);
        }
        const double smooth = x * x * x * x / 4.0 - x * x / 8.0 - 17.0 / 960.0;
        for (const int order : {4, 6}) {
            const auto r = shell_correction(levels, c.particles, 1.0, SmoothingSettings{1.5, order, 0.0});
            ASSERT_EQ(r.status, 0) << r.message;
            EXPECT_NEAR(r.fermi_smooth_mev, x, 1e-5) << c.particles;
            EXPECT_NEAR(r.e_smooth_mev, smooth, 1e-5) << c.particles;
            EXPECT_GT(c.shell_sign * r.e_shell_mev, 1.0) << c.particles;
        }
    }
}

// Odd particle numbers put one nucleon in the next level; a cut keeps only
// levels below the sharp Fermi level plus the cut.
TEST(ShellCorrection, OddFillingAndCut) {
    std::vector<double> levels;
    for (int i = 0; i < 60; ++i) {
        levels.push_back(-40.0 + 0.5 * i + 0.1 * std::sin(i));
    }
    const auto even = shell_correction(levels, 40, 1.0, SmoothingSettings{});
    const auto odd = shell_correction(levels, 41, 1.0, SmoothingSettings{});
    EXPECT_NEAR(odd.e_sharp_mev - even.e_sharp_mev, levels[20], 1e-12);
    const auto cut = shell_correction(levels, 40, 1.0, SmoothingSettings{1.2, 6, 4.0});
    EXPECT_EQ(cut.levels_used, 27);  // e_0 .. e_26 lie below e_19 + 4 MeV
    EXPECT_EQ(even.levels_used, 60);
}

TEST(ShellCorrection, RefusesBadSettings) {
    const std::vector<double> levels{-3.0, -2.0, -1.0};
    struct Case {
        int particles;
        double hbar_omega;
        SmoothingSettings settings;
    };
    for (const Case c : {Case{0, 1.0, {}}, Case{7, 1.0, {}}, Case{2, 0.0, {}},
                         Case{2, 1.0, {0.0, 6, 0.0}}, Case{2, 1.0, {1.2, 5, 0.0}},
                         Case{2, 1.0, {1.2, -2, 0.0}}, Case{2, 1.0, {1.2, 22, 0.0}},
                         Case{2, 1.0, {NAN, 6, 0.0}}}) {
        const auto r = shell_correction(levels, c.particles, c.hbar_omega, c.settings);
        EXPECT_EQ(r.status, 3);
        EXPECT_FALSE(r.message.empty());
        EXPECT_EQ(r.e_shell_mev, 0.0);
    }
}

}  // namespace
