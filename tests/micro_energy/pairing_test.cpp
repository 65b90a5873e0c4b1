// BCS pairing correction against an independent solution of the BCS
// equations, the uniform model it is calibrated on, a collapsed gap, symmetry
// and the blocking of an odd particle.
#include <vorn_micro.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using vorn_micro_mod::pairing_correction;

// Independent BCS: for each lambda the gap equation fixes the gap (sum 1/E
// falls with the gap), and a secant search on lambda meets the particle
// number -- the opposite nesting of the library's.
struct ReferenceBcs {
    double gap = 0.0;
    double fermi = 0.0;
    double energy = 0.0;
};

double gap_for_fermi(const std::vector<double> &e, double lambda, double g) {
    double low = 1e-9;
    double high = 50.0;
    for (int i = 0; i < 200; ++i) {
        const double d = 0.5 * (low + high);
        double s = 0.0;
        for (const double x : e) {
            s += 1.0 / std::hypot(x - lambda, d);
        }
        (s > 2.0 / g ? low : high) = d;
    }
    return 0.5 * (low + high);
}

double pair_excess(const std::vector<double> &e, double lambda, double g, int pairs) {
    const double d = gap_for_fermi(e, lambda, g);
    double n = 0.0;
    for (const double x : e) {
        n += 0.5 * (1.0 - (x - lambda) / std::hypot(x - lambda, d));
    }
    return n - pairs;
}

ReferenceBcs reference_bcs(const std::vector<double> &e, double g, int pairs) {
    double a = e[static_cast<std::size_t>(pairs) - 1];
    double b = e[static_cast<std::size_t>(pairs)];
    double fa = pair_excess(e, a, g, pairs);
    double fb = pair_excess(e, b, g, pairs);
    for (int i = 0; i < 60 && std::abs(b - a) > 1e-13; ++i) {
        const double c = b - fb * (b - a) / (fb - fa);
        a = b;
        fa = fb;
        b = c;
        fb = pair_excess(e, b, g, pairs);
    }
    ReferenceBcs r;
    r.fermi = b;
    r.gap = gap_for_fermi(e, b, g);
    for (const double x : e) {
        r.energy += (x - (x - b) * x / std::hypot(x - b, r.gap));
    }
    r.energy -= r.gap * r.gap / g;
    return r;
}

// A deformed-looking spectrum: spacings that wander around 0.25 MeV.
std::vector<double> irregular_levels(int count) {
    std::vector<double> e;
    double x = -45.0;
    for (int i = 0; i < count; ++i) {
        x += 0.25 + 0.18 * std::sin(1.7 * i) * std::sin(0.31 * i);
        e.push_back(x);
    }
    return e;
}

TEST(PairingCorrection, AgreesWithAnIndependentBcsSolution) {
    const std::vector<double> levels = irregular_levels(160);
    for (const int particles : {92, 100, 144}) {
        const auto r = pairing_correction(levels, particles, 236, 3.2);
        ASSERT_EQ(r.status, 0) << r.message;
        ASSERT_GT(r.gap_mev, 0.1);
        const std::vector<double> window(levels.begin() + r.window_first,
                                         levels.begin() + r.window_first + r.window_levels);
        const int pairs = particles / 2 - r.window_first;
        const ReferenceBcs ref = reference_bcs(window, r.strength_mev, pairs);
        EXPECT_NEAR(r.gap_mev, ref.gap, 1e-9) << particles;
        EXPECT_NEAR(r.fermi_mev, ref.fermi, 1e-9) << particles;
        EXPECT_NEAR(r.e_bcs_mev, ref.energy, 1e-8) << particles;
        double occupied = 0.0;
        for (const double v2 : r.v2) {
            occupied += 2.0 * v2;
        }
        EXPECT_NEAR(occupied, particles, 1e-9);
    }
}

// Levels spread evenly at the smooth density are the uniform model itself: the
// gap comes out as 12/sqrt(A) and the correction nearly vanishes (what is left
// is the discreteness of the levels, a few percent of the pairing energy).
TEST(PairingCorrection, UniformSpectrumReproducesTheAverageGap) {
    constexpr double density = 4.0;  // pair levels per MeV
    std::vector<double> levels;
    for (int i = 0; i < 300; ++i) {
        levels.push_back(-60.0 + i / density);
    }
    const auto r = pairing_correction(levels, 288, 240, density);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_NEAR(r.average_gap_mev, 12.0 / std::sqrt(240.0), 1e-15);
    EXPECT_NEAR(r.gap_mev, r.average_gap_mev, 0.02 * r.average_gap_mev);
    EXPECT_NEAR(r.e_pair_mev, 0.0, 0.05 * std::abs(r.e_pair_average_mev));
    EXPECT_NEAR(r.window_half_width_mev, std::lround(std::sqrt(15.0 * 288)) / density, 1e-12);
}

// A shell gap far wider than the pairing strength can bridge: no pairing, the
// occupations stay a step, and the correction is minus the uniform model's
// (negative) pairing energy.
TEST(PairingCorrection, WideShellGapCollapsesTheGap) {
    std::vector<double> levels;
    for (int i = 0; i < 40; ++i) {
        levels.push_back(-30.0 + 0.6 * i);
    }
    for (int i = 0; i < 40; ++i) {
        levels.push_back(-2.0 + 0.6 * i);
    }
    const auto r = pairing_correction(levels, 80, 208, 1.0);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(r.gap_mev, 0.0);
    EXPECT_LT(r.e_pair_average_mev, 0.0);
    EXPECT_DOUBLE_EQ(r.e_pair_mev, -r.e_pair_average_mev);
    EXPECT_DOUBLE_EQ(r.fermi_mev, 0.5 * (levels[39] + levels[40]));
    EXPECT_EQ(r.v2[39], 1.0);
    EXPECT_EQ(r.v2[40], 0.0);
}

// Levels symmetric about 0 with the lower half filled: lambda = 0 and
// v2(-e) = 1 - v2(e).
TEST(PairingCorrection, SymmetricSpectrumPutsTheFermiLevelAtItsCentre) {
    std::vector<double> levels;
    for (int i = 0; i < 30; ++i) {
        levels.push_back(-0.15 - 0.3 * i - 0.02 * i * i);
    }
    std::vector<double> all(levels.rbegin(), levels.rend());
    for (const double e : levels) {
        all.push_back(-e);
    }
    const auto r = pairing_correction(all, 60, 200, 2.0);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_GT(r.gap_mev, 0.0);
    EXPECT_NEAR(r.fermi_mev, 0.0, 1e-10);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_NEAR(r.v2[i] + r.v2[all.size() - 1 - i], 1.0, 1e-10);
    }
}

// An odd nucleon blocks the lowest level above the even core: the pairing
// problem is that of the even core in the other levels.
TEST(PairingCorrection, OddParticleBlocksTheNextLevel) {
    const std::vector<double> levels = irregular_levels(160);
    const auto odd = pairing_correction(levels, 101, 236, 3.2);
    ASSERT_EQ(odd.status, 0) << odd.message;
    EXPECT_EQ(odd.blocked_level, 50);
    EXPECT_EQ(odd.v2[50], 0.5);
    std::vector<double> without = levels;
    without.erase(without.begin() + 50);
    const auto even = pairing_correction(without, 100, 236, 3.2);
    EXPECT_EQ(odd.window_levels, even.window_levels + 1);
    EXPECT_DOUBLE_EQ(odd.gap_mev, even.gap_mev);
    EXPECT_DOUBLE_EQ(odd.e_pair_mev, even.e_pair_mev);
}

TEST(PairingCorrection, RefusesBadInput) {
    const std::vector<double> levels{-3.0, -2.0, -1.0};
    struct Case {
        int particles;
        int mass_number;
        double density;
    };
    for (const Case c : {Case{0, 10, 1.0}, Case{7, 10, 1.0}, Case{2, 0, 1.0}, Case{2, 10, 0.0},
                         Case{2, 10, INFINITY}}) {
        const auto r = pairing_correction(levels, c.particles, c.mass_number, c.density);
        EXPECT_EQ(r.status, 3);
        EXPECT_FALSE(r.message.empty());
        EXPECT_TRUE(r.v2.empty());
    }
}

}  // namespace
