// The parameter vector, the derived a2, the coefficient lookup and
// the centre-of-mass shift, through the core procedures.  (The C entries
// vorn_a2 and vorn_z_shift are in c_entries_profile_test.cpp.)
#include "profile_test_support.hpp"

#include <numeric>

namespace {

using namespace profile_test;

// ---------------------------------------------------------------------------
// a2 = sum over d = 2..50 of (-1)^d a_(2d)/(2d - 1)
// ---------------------------------------------------------------------------

struct a2_case {
    const char *name;
    // Entry 0 is the elongation c and entry i is a(i+2), so a3 comes first after c and the even
    // coefficients sit at even indexes from 2 on.
    params_t params;
    double expected;  // bit for bit
};

TEST(VornA2, SpecTable) {
    // The signs alternate from plus at a4, with divisors 3, 5, 7. A magnitude of 1e-30 still
    // counts and 1e-31 does not. The last three rows show that c is not looked at, so a zero,
    // negative or NaN elongation leaves a2 at 0.25.
    const std::vector<a2_case> cases = {
        {"empty", {}, 0.0},
        {"c_only", {1.0}, 0.0},
        {"c_and_a3", {1.0, 0.5}, 0.0},
        {"a4_0.75", {1.5, 0.0, 0.75}, 0.75 / 3.0},
        {"a4_0.75_exactly_0.25", {1.5, 0.0, 0.75}, 0.25},
        {"a4_and_a6", {1.5, 0.0, 0.75, 0.0, 0.5}, 0.25 + -(0.5 / 5.0)},
        {"a4_below_threshold", {1.0, 0.0, 1e-31}, 0.0},
        {"a4_negative_below_threshold", {1.0, 0.0, -1e-31}, 0.0},
        {"a4_at_threshold_counts", {1.0, 0.0, 1e-30}, 1e-30 / 3.0},
        {"odd_coefficients_ignored", {1.0, 0.3, 0.0, -0.2, 0.0, 0.7}, 0.0},
        {"a6_alone_negative_sign", {1.0, 0.0, 0.0, 0.0, 0.5}, -(0.5 / 5.0)},
        {"a8_positive_sign", {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.7}, 0.7 / 7.0},
        {"elongation_plays_no_part_zero", {0.0, 0.0, 0.75}, 0.25},
        {"elongation_plays_no_part_negative", {-3.0, 0.0, 0.75}, 0.25},
        {"elongation_plays_no_part_nan", {kNaN, 0.0, 0.75}, 0.25},
    };
    for (const auto &tc : cases) {
        EXPECT_TRUE(bits_equal(vpm::compute_vorn_a2_f(tc.params), tc.expected)) << tc.name;
    }
    EXPECT_TRUE(same_bits(0.25 + -(0.5 / 5.0), 0.15)) << "worked example 0.25 - 0.1 = 0.15";
}

TEST(VornA2, SumsInIncreasingOrderWithAlternatingSigns) {
    // Every even coefficient up to a100 present; compare with the sum in the
    // documented order (S + (+-a)/(2d - 1), d = 2, 3, ...).
    std::mt19937_64 gen(101);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        params_t p(1 + static_cast<std::size_t>(gen() % 110));
        // The scale factor runs from 1e-3 to 1e3, so the rounding depends on the order of the
        // additions and a sum taken backwards would be likely to differ in some trial.
        for (double &x : p) x = u(gen) * std::pow(10.0, static_cast<int>(gen() % 7) - 3);
        double s = 0.0;
        // Term d uses 1-based entry 2d - 1, that is index 2d - 2: d = 2 reads index 2 (a4) and d =
        // 50 reads index 98 (a100). Entries beyond that are left out however long the vector is.
        for (int d = 2; d <= 50 && 2 * d - 1 <= static_cast<int>(p.size()); ++d) {
            const double a = p[static_cast<std::size_t>(2 * d - 2)];
            s = s + (d % 2 == 0 ? a : -a) / static_cast<double>(2 * d - 1);
        }
        EXPECT_TRUE(bits_equal(vpm::compute_vorn_a2_f(p), s)) << describe(p);
    }
}

TEST(VornA2, ReadsOnlyEvenCoefficientsUpToA100) {
    // 120 entries: a2 reads params(3), (5), ..., (99) (1-based).
    params_t base(120, 0.0);
    base[0] = 1.3;
    // The values are small and distinct, so adding 0.5 to an entry that is read changes a2 by at
    // least 0.5 / 99, about 0.005, far above rounding.
    for (std::size_t i = 1; i < base.size(); ++i) base[i] = 0.001 * static_cast<double>(i);
    const double a2 = vpm::compute_vorn_a2_f(base);
    for (int k = 1; k <= 120; ++k) {  // k is the 1-based entry
        params_t p = base;
        p[static_cast<std::size_t>(k - 1)] += 0.5;
        const bool read = k >= 3 && k <= 99 && k % 2 == 1;
        if (read) {
            EXPECT_FALSE(same_bits(vpm::compute_vorn_a2_f(p), a2)) << "params(" << k << ")";
        } else {
            EXPECT_TRUE(bits_equal(vpm::compute_vorn_a2_f(p), a2)) << "params(" << k << ")";
        }
    }
}

TEST(VornA2, IntegralOfFIsFourThirds) {
    // Independent: with a2 from the library the closed-form f integrates to
    // exactly 4/3 over [-1, 1] whatever the other coefficients are.
    for (const params_t &p : random_shapes(20, 7)) {
        params_t q = p;
        // The term 1 - u^2 alone integrates to 4/3 and the sines cancel by symmetry. The cosines
        // do not, so a2 has to be exactly the value that cancels their sum; a wrong sign or
        // divisor in it would show here.
        const double a2 = vpm::compute_vorn_a2_f(q);
        auto f = [&](double u) {
            const long double pi = 3.141592653589793238462643383279502884L;
            long double s = 1.0L - static_cast<long double>(u) * u -
                            a2 * std::cos(0.5L * pi * u);
            // k is the coefficient number and runs to size + 1, the number of the last entry.
            // Halving it gives the order: k = 4 yields cos(1.5 pi u), k = 3 yields sin(pi u) and k
            // = 5 yields sin(2 pi u).
            for (int k = 3; k < static_cast<int>(q.size()) + 2; ++k) {
                const long double a = q[static_cast<std::size_t>(k - 2)];
                const int i = k / 2;
                s -= (k % 2 == 0) ? a * std::cos((i - 0.5L) * pi * u) : a * std::sin(i * pi * u);
            }
            return s;
        };
        EXPECT_NEAR(static_cast<double>(independent::integrate(f, -1.0, 1.0)), 4.0 / 3.0, 1e-14)
            << describe(p);
    }
}

// ---------------------------------------------------------------------------
// Coefficient lookup
// ---------------------------------------------------------------------------

TEST(VornCoefficient, LookupTable) {
    const params_t p = {1.5, 0.1, 0.75, -0.2, 0.5};  // c, a3, a4, a5, a6 (n = 5)
    const double a2 = vpm::compute_vorn_a2_f(p);
    struct row {
        std::int32_t k;
        double expected;
    };
    // Numbers outside 2..n + 1 give zero rather than an error. The two int32 limits check that
    // index arithmetic on k does not wrap round into the vector.
    const std::vector<row> rows = {
        {std::numeric_limits<std::int32_t>::min(), 0.0},
        {-1, 0.0},
        {0, 0.0},
        {1, 0.0},  // a1 does not exist; not c
        {2, a2},
        {3, 0.1},
        {4, 0.75},
        {5, -0.2},
        {6, 0.5},  // k = n + 1: the last entry
        {7, 0.0},  // k = n + 2
        {8, 0.0},
        {std::numeric_limits<std::int32_t>::max(), 0.0},
    };
    for (const row &r : rows) {
        EXPECT_TRUE(bits_equal(vpm::get_vorn_coefficient_f(p, r.k), r.expected)) << "k = " << r.k;
    }
    EXPECT_TRUE(bits_equal(a2, 0.75 / 3.0 + -(0.5 / 5.0)));
}

TEST(VornCoefficient, EmptyAndShortVectors) {
    for (std::int32_t k = -3; k <= 10; ++k) {
        EXPECT_TRUE(bits_equal(vpm::get_vorn_coefficient_f(params_t{}, k), 0.0)) << k;
    }
    // k = n + 1 >= 3 gives the last entry, k = n + 2 >= 3 gives 0.
    for (std::size_t n = 2; n <= 12; ++n) {
        params_t p(n);
        // The entries become 1, 2, ..., n, all nonzero and different, so an index that is off by
        // one returns a visibly wrong value.
        std::iota(p.begin(), p.end(), 1.0);
        const auto k = static_cast<std::int32_t>(n);
        EXPECT_TRUE(bits_equal(vpm::get_vorn_coefficient_f(p, k + 1), p.back())) << n;
        EXPECT_TRUE(bits_equal(vpm::get_vorn_coefficient_f(p, k + 2), 0.0)) << n;
    }
    // With only c, k = 2 still derives a2 (0) and k = 3 is absent.
    EXPECT_TRUE(bits_equal(vpm::get_vorn_coefficient_f(params_t{2.0}, 2), 0.0));
    // Entry 0 is the elongation, so a vector of length 1 has no stored coefficient. The 2.0 must
    // not leak out as one.
    EXPECT_TRUE(bits_equal(vpm::get_vorn_coefficient_f(params_t{2.0}, 3), 0.0));
}

TEST(VornCoefficient, KEqualsTwoIsTheDerivedA2OnRandomVectors) {
    std::mt19937_64 gen(202);
    std::uniform_real_distribution<double> u(-0.3, 0.3);
    for (int trial = 0; trial < 50; ++trial) {
        params_t p(1 + static_cast<std::size_t>(gen() % 40));
        for (double &x : p) x = u(gen);
        EXPECT_TRUE(bits_equal(vpm::get_vorn_coefficient_f(p, 2), vpm::compute_vorn_a2_f(p)));
        // The loop goes two numbers past the last stored coefficient, a(n+1), so the switch from
        // entry to zero is checked at each random length.
        for (std::int32_t k = 3; k < static_cast<std::int32_t>(p.size()) + 4; ++k) {
            EXPECT_TRUE(bits_equal(vpm::get_vorn_coefficient_f(p, k), literal::coefficient(p, k)))
                << "k = " << k;
        }
    }
}

// ---------------------------------------------------------------------------
// Centre-of-mass shift: (c K) T, T = a3 - a5/2 + a7/3 - ...
// ---------------------------------------------------------------------------

struct shift_case {
    const char *name;
    params_t params;
    double expected;  // bit for bit
};

TEST(VornZShift, SpecTable) {
    // T takes odd coefficients with alternating signs and divisors 1, 2, 3, so a5 = 0.2
    // contributes -0.1. The expected values spell out the additions because they are compared by
    // bits. Unlike a2, the shift does depend on c: 1e-10 and below give zero, and 2e-10 is
    // accepted.
    const std::vector<shift_case> cases = {
        {"empty", {}, 0.0},
        {"sphere", {1.0}, 0.0},
        {"c1_a3_0.25", {1.0, 0.25}, (1.0 * kK) * 0.25},
        {"c1_a3_0.25_is_0.25K", {1.0, 0.25}, 0.25 * kK},
        {"c2_a3_0.1", {2.0, 0.1}, (2.0 * kK) * 0.1},
        {"even_coefficients_ignored", {1.7, 0.0, 0.4, 0.0, -0.3}, 0.0},
        {"a5_sign_and_divisor", {1.3, 0.0, 0.0, 0.2}, (1.3 * kK) * (-0.2 / 2.0 + 0.0)},
        {"a3_and_a5", {1.3, 0.1, 0.0, 0.2}, (1.3 * kK) * (-0.2 / 2.0 + (0.1 / 1.0 + 0.0))},
        {"a7_divisor_3", {1.1, 0.0, 0.0, 0.0, 0.0, 0.3}, (1.1 * kK) * (0.3 / 3.0 + 0.0)},
        {"c_zero", {0.0, 0.25}, 0.0},
        {"c_1e-10", {1e-10, 0.25, 0.0, 0.1}, 0.0},
        {"c_negative", {-1.0, 0.25}, 0.0},
        {"c_2e-10_accepted", {2e-10, 0.25}, (2e-10 * kK) * 0.25},
        {"a3_below_threshold", {1.0, 1e-31}, 0.0},
        {"a3_at_threshold_counts", {1.0, 1e-30}, (1.0 * kK) * 1e-30},
    };
    for (const auto &tc : cases) {
        EXPECT_TRUE(bits_equal(vpm::compute_vorn_z_shift_f(tc.params), tc.expected)) << tc.name;
    }
    // K is the double nearest to 3/(2 pi).
    EXPECT_TRUE(same_bits(kK, static_cast<double>(3.0L / (2.0L * 3.141592653589793238462643383279502884L))));
}

TEST(VornZShift, NaNElongationPassesTheCheck) {
    // There is no odd coefficient here, so T is 0, but NaN times 0 is still NaN. A shortcut that
    // returned zero for T = 0 would break this.
    EXPECT_TRUE(std::isnan(vpm::compute_vorn_z_shift_f(params_t{kNaN})));
    EXPECT_TRUE(std::isnan(vpm::compute_vorn_z_shift_f(params_t{kNaN, 0.2})));
}

TEST(VornZShift, ProductIsTakenInTheOrderCTimesKTimesT) {
    // Find vectors for which c*(K*T) and (c*K)*T differ, and check the library
    // takes the documented order on all of them (and on random vectors).
    std::mt19937_64 gen(303);
    std::uniform_real_distribution<double> u(-0.2, 0.2);
    int distinguishing = 0;
    for (int trial = 0; trial < 400; ++trial) {
        params_t p(2 + static_cast<std::size_t>(gen() % 110));
        // c lies between 0.5 and 2.5, so no trial falls into the zero result for a rejected
        // elongation.
        p[0] = 0.5 + std::fabs(u(gen)) * 10.0;
        for (std::size_t i = 1; i < p.size(); ++i) p[i] = u(gen);
        double t = 0.0;
        // Term m reads index 2m - 1: m = 1 is a3 at index 1 and m = 50 is a101 at index 99. The
        // second condition stops the loop at the end of a shorter vector.
        for (int m = 1; m <= 50 && 2 * m <= static_cast<int>(p.size()); ++m) {
            const double a = p[static_cast<std::size_t>(2 * m - 1)];
            t = (m % 2 == 1 ? a : -a) / static_cast<double>(m) + t;
        }
        const double expected = (p[0] * kK) * t;
        // The two groupings agree on many inputs after rounding. Counting those that differ, and
        // requiring more than 20 of the 400, keeps the test from passing on a sample that could
        // not tell them apart.
        if (!same_bits(expected, p[0] * (kK * t))) ++distinguishing;
        EXPECT_TRUE(bits_equal(vpm::compute_vorn_z_shift_f(p), expected)) << describe(p);
        EXPECT_TRUE(bits_equal(vpm::compute_vorn_z_shift_f(p), literal::z_shift(p)));
    }
    EXPECT_GT(distinguishing, 20) << "the sample should tell the two orders apart";
}

TEST(VornZShift, ReadsOnlyOddCoefficientsUpToA101) {
    // 120 entries: the shift reads params(2), (4), ..., (100) (1-based), and c.
    params_t base(120, 0.0);
    base[0] = 1.3;
    for (std::size_t i = 1; i < base.size(); ++i) base[i] = 0.001 * static_cast<double>(i);
    const double zs = vpm::compute_vorn_z_shift_f(base);
    // The loop starts at 2 because entry 1 is c, which scales the whole shift and is expected to
    // change it.
    for (int k = 2; k <= 120; ++k) {
        params_t p = base;
        p[static_cast<std::size_t>(k - 1)] += 0.5;
        // Even 1-based entries hold the odd coefficients, so entry 2 is a3 and entry 100 is a101.
        const bool read = k <= 100 && k % 2 == 0;
        if (read) {
            EXPECT_FALSE(same_bits(vpm::compute_vorn_z_shift_f(p), zs)) << "params(" << k << ")";
        } else {
            EXPECT_TRUE(bits_equal(vpm::compute_vorn_z_shift_f(p), zs)) << "params(" << k << ")";
        }
    }
}

TEST(VornZShift, CentreOfMassOfRandomShapesIsZero) {
    // Independent: place each random shape with the library's shift and
    // integrate pi rho^2 and pi z rho^2 over its length with the closed-form
    // profile.
    for (const params_t &p : random_shapes(40, 11)) {
        const double zs = vpm::compute_vorn_z_shift_f(p);
        const double c = p[0];
        // rho^2 is f/c and the length scales with c, so c drops out of the volume. It is 4 pi / 3,
        // the volume of the unit sphere, for each shape, provided that a2 is right.
        auto rho2 = [&](double z) {
            const long double r = independent::rho(p, z, zs);
            return r * r;
        };
        auto zrho2 = [&](double z) { return z * rho2(z); };
        const long double volume = 3.141592653589793238462643383279502884L *
                                   independent::integrate(rho2, zs - c, zs + c);
        const long double moment = 3.141592653589793238462643383279502884L *
                                   independent::integrate(zrho2, zs - c, zs + c);
        EXPECT_NEAR(static_cast<double>(volume), 4.0 * kPi / 3.0, 1e-12) << describe(p);
        // The first moment divided by the volume is the z of the centre of mass. It vanishes only
        // if the shift offsets the asymmetry from the odd coefficients, so this checks the
        // constant K and the signs in T without repeating their formula.
        EXPECT_NEAR(static_cast<double>(moment / volume), 0.0, 1e-12) << describe(p);
    }
}

}  // namespace
