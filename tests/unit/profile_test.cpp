// The profile function f(u) with f' and f'', and rho(z) with
// drho/dz, through the core procedures.  (The C entry vorn_compute_rho_profile
// is in c_entries_profile_test.cpp.)
#include "profile_test_support.hpp"

namespace {

using namespace profile_test;

// Takes the three-argument form, so no derivative is requested. Presetting the result to the
// sentinel means a call that failed to write f would surface as -7.25e77 instead of a plausible
// number.
double f_of(const params_t &p, double u) {
    double f = kSentinel;
    vpm::compute_vorn_f_and_derivatives_s(p, u, f);
    return f;
}

// ---------------------------------------------------------------------------
// f(u), f'(u), f''(u)
// ---------------------------------------------------------------------------

TEST(VornProfileF, SphereIsOneMinusUSquared) {
    // With only c present the series sum stays 0.0, so the expected values keep the bare skeleton
    // of the formulas, including the seemingly idle 0.0 operands. At u = 0 the first derivative is
    // -(0.0 + 0.0) = -0.0, which bits_equal tells apart from +0.0. Points beyond the tips are
    // included because f itself has no cut: f(2) = -3.
    const params_t p = {1.0};
    for (double u : {-1.5, -1.0, -0.75, -0.1, 0.0, 0.3, 0.999, 1.0, 2.0}) {
        double f = kSentinel, df = kSentinel, d2f = kSentinel;
        vpm::compute_vorn_f_and_derivatives_s(p, u, f, &df, &d2f);
        EXPECT_TRUE(bits_equal(f, (1.0 - u * u) - 0.0)) << u;
        EXPECT_TRUE(bits_equal(df, -((u + u) + 0.0))) << u;
        EXPECT_TRUE(bits_equal(d2f, -2.0)) << u;
    }
    EXPECT_TRUE(bits_equal(f_of(params_t{}, 0.5), 0.75)) << "an empty vector is 1 - u^2";
}

TEST(VornProfileF, OptionalOutputsAreNotWrittenWhenAbsent) {
    const params_t p = {1.3, 0.1, 0.2, -0.05};
    double f = kSentinel, df = kSentinel, d2f = kSentinel;
    vpm::compute_vorn_f_and_derivatives_s(p, 0.4, f, nullptr, nullptr);
    EXPECT_TRUE(bits_equal(f, literal::profile_f_value(p, 0.4)));
    vpm::compute_vorn_f_and_derivatives_s(p, 0.4, f, &df, nullptr);
    double ref_df = 0.0;
    literal::f_and_derivatives(p, 0.4, f, &ref_df, nullptr);
    EXPECT_TRUE(bits_equal(df, ref_df));
    EXPECT_TRUE(bits_equal(d2f, kSentinel)) << "d2f_du2 absent must not be written";
    double f2 = 0.0, d2 = kSentinel;
    vpm::compute_vorn_f_and_derivatives_s(p, 0.4, f2, nullptr, &d2);
    double ref_d2 = 0.0;
    literal::f_and_derivatives(p, 0.4, f2, nullptr, &ref_d2);
    EXPECT_TRUE(bits_equal(d2, ref_d2));
}

TEST(VornProfileF, ArithmeticOrderOnRandomVectorsToTheLastBit) {
    std::mt19937_64 gen(404);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 300; ++trial) {
        // Lengths run from 1 to 105, so the draw covers a bare c, odd and even lengths, and
        // vectors longer than the 100 entries the series can read.
        params_t p(1 + static_cast<std::size_t>(gen() % 105));
        p[0] = 0.5 + 2.0 * unit(gen);
        for (std::size_t i = 1; i < p.size(); ++i) {
            p[i] = (2.0 * unit(gen) - 1.0) * 0.3;
            // The zeroing is per entry, and a term drops out only when both its cosine and sine
            // coefficients are negligible. Roughly one pair in 25 is therefore skipped, while many
            // more have just one zero partner and must still be evaluated.
            if (gen() % 5 == 0) p[i] = 0.0;  // skipped pairs too
        }
        for (int j = 0; j < 6; ++j) {
            // The first point of each vector is drawn from [-3, 3] to reach beyond the tips, the
            // other five from [-1, 1].
            const double u = (2.0 * unit(gen) - 1.0) * (j == 0 ? 3.0 : 1.0);
            double f = 0, df = 0, d2f = 0, rf = 0, rdf = 0, rd2f = 0;
            vpm::compute_vorn_f_and_derivatives_s(p, u, f, &df, &d2f);
            literal::f_and_derivatives(p, u, rf, &rdf, &rd2f);
            // ASSERT ends the test at the first mismatch, so one broken operation order doesn't
            // print hundreds of vectors. describe() writes 17 digits, enough to rebuild the
            // failing vector exactly.
            ASSERT_TRUE(bits_equal(f, rf)) << describe(p) << " u = " << u;
            ASSERT_TRUE(bits_equal(df, rdf)) << describe(p) << " u = " << u;
            ASSERT_TRUE(bits_equal(d2f, rd2f)) << describe(p) << " u = " << u;
            double f_only = 0;
            vpm::compute_vorn_f_and_derivatives_s(p, u, f_only);
            ASSERT_TRUE(bits_equal(f_only, rf)) << "f must not depend on what else is asked";
        }
    }
}

TEST(VornProfileF, SpecValueAtCentre) {
    // params = (1.0, 0.0, 0.3): a2 = 0.3/3 and f(0) = 1 - a2 - a4 = 0.6.
    const params_t p = {1.0, 0.0, 0.3};
    EXPECT_NEAR(f_of(p, 0.0), 0.6, 2e-16);
    // The nesting follows the order of summation: the i = 1 term (a2 = 0.3/3, sine part 0) is
    // added to 0.0 first, then the i = 2 term (a4 = 0.3) is put in front of that sum. Regrouping
    // it may change the last bit.
    EXPECT_TRUE(bits_equal(f_of(p, 0.0), (1.0 - 0.0) - ((0.3 + 0.0) + ((0.3 / 3.0 + 0.0) + 0.0))));
}

TEST(VornProfileF, SkipRuleForTinyPairs) {
    // At u = 1 the quadratic part is exactly 0, so f(1) = -S shows the tiny
    // cosine and sine values of every evaluated term.  Vector: c, a3..a5 = 0,
    // a6, a7 (a2 = -a6/5 is itself skipped as |a6| < 1e-30).
    struct row {
        const char *name;
        double a6, a7;
        bool evaluated;
    };
    const std::vector<row> rows = {
        {"both_below_skipped", 1e-31, 0.0, false},
        {"both_below_nonzero_skipped", 1e-31, -9e-31, false},
        {"sine_partner_at_threshold", 1e-31, 1e-30, true},
        {"cosine_partner_at_threshold", 1e-30, 1e-31, true},
        {"spec_sine_partner_0.01", 1e-31, 0.01, true},
    };
    for (const row &r : rows) {
        // Coefficient a_k sits at params(k - 1), so a6 and a7 are the fifth and sixth entries and
        // form the pair i = 3. In the row where a6 is exactly 1e-30, a2 becomes -2e-31 instead of
        // 0, yet the pair (a2, a3) is still below the threshold and adds nothing.
        const params_t p = {1.0, 0.0, 0.0, 0.0, r.a6, r.a7};
        double f = kSentinel, df = kSentinel, d2f = kSentinel;
        vpm::compute_vorn_f_and_derivatives_s(p, 1.0, f, &df, &d2f);
        // Wave numbers of the pair i = 3: (2i - 1) pi/2 for the cosine and i pi for the sine.
        // Because they are rounded, cos(kc) and sin(ks) come out near 1e-16 rather than 0, and
        // that residue is what makes an evaluated term show in f(1).
        const double kc = 5.0 * kHalfPi, ks = 3.0 * kPi;
        if (r.evaluated) {
            const double tc = std::cos(1.0 * kc) * r.a6;
            const double ts = std::sin(ks * 1.0) * r.a7;
            EXPECT_TRUE(bits_equal(f, (1.0 - 1.0) - ((tc + ts) + 0.0))) << r.name;
            // For the tiny rows d is lost when added to 2, so df and d2f round to -2 whether or
            // not the pair was evaluated, and f alone separates the cases. With a7 = 0.01 the
            // slope does move: d is about -0.094 and df about -1.906.
            const double d = ((r.a7 * ks) * std::cos(ks * 1.0) + 0.0) - std::sin(1.0 * kc) * (r.a6 * kc);
            EXPECT_TRUE(bits_equal(df, -((1.0 + 1.0) + d))) << r.name;
            EXPECT_TRUE(bits_equal(d2f, -2.0 - (0.0 - ((kc * kc) * tc + (ks * ks) * ts)))) << r.name;
        } else {
            EXPECT_TRUE(bits_equal(f, 0.0)) << r.name;
            EXPECT_TRUE(bits_equal(df, -2.0)) << r.name;
            EXPECT_TRUE(bits_equal(d2f, -2.0)) << r.name;
        }
    }
    // The tiny cosine partner is really visible in f(1): without it f differs.
    const double with = f_of(params_t{1.0, 0.0, 0.0, 0.0, 1e-31, 1e-30}, 1.0);
    const double without = f_of(params_t{1.0, 0.0, 0.0, 0.0, 0.0, 1e-30}, 1.0);
    EXPECT_FALSE(same_bits(with, without));
}

TEST(VornProfileF, SeriesStopsAtA100AndA101) {
    // N = min(floor((n + 2)/2) + 1, 50): a vector of 120 entries uses
    // params(1..100); params(101) and later change nothing.
    params_t base(120);
    base[0] = 1.4;
    // Filling the whole vector with small nonzero values puts real coefficients beyond the limit
    // as well, so entries past 100 are present but must be ignored.
    for (std::size_t i = 1; i < base.size(); ++i) base[i] = 1e-3 * std::sin(static_cast<double>(i));
    for (double u : {-0.83, -0.2, 0.37, 0.91}) {
        double f = 0, df = 0, d2f = 0;
        vpm::compute_vorn_f_and_derivatives_s(base, u, f, &df, &d2f);
        // Term 50 is the last one and reads a100 and a101, which are params(99) and params(100).
        // Entry 99 also feeds a2, whose sum ends at a100. The entries from 101 on probe just past
        // the limit, further out and at the end of the vector.
        for (int k : {99, 100, 101, 102, 110, 120}) {  // 1-based entry
            params_t p = base;
            p[static_cast<std::size_t>(k - 1)] += 0.25;
            double g = 0, dg = 0, d2g = 0;
            vpm::compute_vorn_f_and_derivatives_s(p, u, g, &dg, &d2g);
            if (k <= 100) {
                EXPECT_FALSE(same_bits(f, g)) << "params(" << k << ") must enter f";
            } else {
                EXPECT_TRUE(bits_equal(g, f)) << "params(" << k << ")";
                EXPECT_TRUE(bits_equal(dg, df)) << "params(" << k << ")";
                EXPECT_TRUE(bits_equal(d2g, d2f)) << "params(" << k << ")";
            }
        }
    }
}

TEST(VornProfileF, VanishesAtTheTipsForAnyVector) {
    std::mt19937_64 gen(505);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        params_t p(1 + static_cast<std::size_t>(gen() % 100));
        p[0] = 1.0 + std::fabs(u(gen));
        for (std::size_t i = 1; i < p.size(); ++i) p[i] = u(gen);
        // Each term vanishes at u = +-1 up to the rounding of its argument
        // (i - 1/2) pi or i pi, about that argument times 1.1e-16, times its
        // coefficient.
        double scale = 1.0;
        // The loop runs over all 50 possible terms regardless of the vector's length, relying on
        // absent coefficients reading as 0. The start value of 1 keeps the tolerance above zero
        // when there are no coefficients. The bound has to grow with the index: for i = 50 the
        // sine argument is already about 157.
        for (int i = 1; i <= 50; ++i) {
            scale += std::fabs(vpm::get_vorn_coefficient_f(p, 2 * i)) * (i - 0.5) * kPi +
                     std::fabs(vpm::get_vorn_coefficient_f(p, 2 * i + 1)) * i * kPi;
        }
        // At u = +-1 the part 1 - u^2 is exactly 0, so what is left of f is the rounding of the
        // series alone. The factor 4.4e-16 is four times the 1.1e-16 per term.
        EXPECT_NEAR(f_of(p, 1.0), 0.0, 4.4e-16 * scale) << describe(p);
        EXPECT_NEAR(f_of(p, -1.0), 0.0, 4.4e-16 * scale) << describe(p);
    }
}

TEST(VornProfileF, DerivativesAgreeWithFiniteDifferences) {
    // Independent: fourth-order central differences of the library's own f.
    for (const params_t &p : random_shapes(30, 13)) {
        for (double u : {-1.3, -0.97, -0.5, -0.11, 0.0, 0.23, 0.64, 0.999, 1.2}) {
            double f = 0, df = 0, d2f = 0;
            vpm::compute_vorn_f_and_derivatives_s(p, u, f, &df, &d2f);
            const double h = 1e-3;
            // The stencil may step past u = +-1 (0.999 + 2h = 1.001) because f is smooth there;
            // the same step on rho would hit the tip.
            const double fm2 = f_of(p, u - 2 * h), fm1 = f_of(p, u - h);
            const double fp1 = f_of(p, u + h), fp2 = f_of(p, u + 2 * h);
            const double fd1 = (fm2 - 8 * fm1 + 8 * fp1 - fp2) / (12 * h);
            // Dividing by h^2 = 1e-6 magnifies the rounding of f far more than dividing by h does,
            // which is why the second derivative gets a tolerance a hundred times wider.
            const double fd2 = (-fm2 + 16 * fm1 - 30 * f + 16 * fp1 - fp2) / (12 * h * h);
            EXPECT_NEAR(df, fd1, 2e-8) << describe(p) << " u = " << u;
            EXPECT_NEAR(d2f, fd2, 2e-6) << describe(p) << " u = " << u;
            // And f itself against the closed form.
            EXPECT_NEAR(f, static_cast<double>(independent::f(p, u)), 4e-16) << describe(p);
        }
    }
}

// ---------------------------------------------------------------------------
// rho(z) and drho/dz
// ---------------------------------------------------------------------------

struct rho_case {
    const char *name;
    params_t params;
    double z, z_shift;
    double rho, drho;  // bit for bit
};

TEST(VornRhoAtZ, SpecTable) {
    // The sign of zero shows the path taken. At the centre drho is computed from df = -0.0 and
    // stays -0.0, while a rejected input or a point at or beyond the tip leaves the preset +0.0. A
    // NaN passes the c and tip comparisons, since both are false for it, and ends in zeros because
    // f > 0 is false too.
    const std::vector<rho_case> cases = {
        {"sphere_centre", {1.0}, 0.0, 0.0, 1.0, -0.0},
        {"sphere_tip_top", {1.0}, 1.0, 0.0, 0.0, 0.0},
        {"sphere_tip_bottom", {1.0}, -1.0, 0.0, 0.0, 0.0},
        {"sphere_outside", {1.0}, 3.0, 0.0, 0.0, 0.0},
        {"spheroid_c2_centre", {2.0}, 0.0, 0.0, std::sqrt(0.5), -0.0},
        {"spheroid_c2_tip", {2.0}, 2.0, 0.0, 0.0, 0.0},
        {"shifted_centre", {1.0}, 0.25, 0.25, 1.0, -0.0},
        {"shifted_tip", {1.0}, -0.75, 0.25, 0.0, 0.0},
        {"empty_vector", {}, 0.0, 0.0, 0.0, 0.0},
        {"c_zero", {0.0}, 0.0, 0.0, 0.0, 0.0},
        {"c_1e-10", {1e-10}, 0.0, 0.0, 0.0, 0.0},
        {"c_negative", {-1.0}, 0.0, 0.0, 0.0, 0.0},
        {"c_nan_gives_zeros", {kNaN}, 0.0, 0.0, 0.0, 0.0},
        {"z_nan_gives_zeros", {1.0}, kNaN, 0.0, 0.0, 0.0},
        {"z_inf_gives_zeros", {1.0}, kInf, 0.0, 0.0, 0.0},
        {"f_nan_gives_zeros", {1.0, kNaN}, 0.2, 0.0, 0.0, 0.0},
        {"f_negative_gives_zeros", {1.0, 0.0, 0.9}, 0.0, 0.0, 0.0, 0.0},  // split: f(0) = 1 - 0.3 - 0.9 < 0
    };
    for (const auto &tc : cases) {
        double rho = kSentinel, drho = kSentinel;
        vpm::compute_rho_at_z_s(tc.params, tc.z, tc.z_shift, rho, &drho);
        EXPECT_TRUE(bits_equal(rho, tc.rho)) << tc.name;
        EXPECT_TRUE(bits_equal(drho, tc.drho)) << tc.name;
        // The form without drho_dz must give the same rho, so the sentinel is set afresh to prove
        // this call wrote it.
        double rho_only = kSentinel;
        vpm::compute_rho_at_z_s(tc.params, tc.z, tc.z_shift, rho_only);
        EXPECT_TRUE(bits_equal(rho_only, tc.rho)) << tc.name << " (drho_dz absent)";
    }
}

TEST(VornRhoAtZ, SpecValueRootOfPointSix) {
    double rho = 0.0;
    vpm::compute_rho_at_z_s(params_t{1.0, 0.0, 0.3}, 0.0, 0.0, rho);
    EXPECT_NEAR(rho, std::sqrt(0.6), 2.3e-16);
}

TEST(VornRhoAtZ, ElongationJustAboveTheThresholdIsAccepted) {
    double rho = 0.0, drho = kSentinel;
    vpm::compute_rho_at_z_s(params_t{2e-10}, 0.0, 0.0, rho, &drho);
    // The reciprocal is formed first and then multiplied by f(0) = 1, giving a rho of about 70711.
    // Writing the root of 1/c in another way could differ in the last bit.
    EXPECT_TRUE(bits_equal(rho, std::sqrt((1.0 / 2e-10) * 1.0)));
    // The rejection is c <= 1e-10, so the very next double above the threshold must already yield
    // a shape.
    vpm::compute_rho_at_z_s(params_t{std::nextafter(1e-10, 1.0)}, 0.0, 0.0, rho, &drho);
    EXPECT_GT(rho, 0.0);
}

TEST(VornRhoAtZ, TipCutAtOneMinusTwoToTheMinus50) {
    // The cut is written as a decimal literal in the support header; this confirms it parses to
    // exactly 1 - 2^-50, on which the steps below depend.
    EXPECT_TRUE(same_bits(kRhoCut, 1.0 - std::ldexp(1.0, -50)));
    const params_t p = {1.0};  // u = z exactly (ic = 1)
    const double below = std::nextafter(kRhoCut, 0.0);
    for (double sign : {1.0, -1.0}) {
        double rho = kSentinel, drho = kSentinel;
        vpm::compute_rho_at_z_s(p, sign * kRhoCut, 0.0, rho, &drho);
        EXPECT_TRUE(bits_equal(rho, 0.0)) << sign;
        EXPECT_TRUE(bits_equal(drho, 0.0)) << sign;
        vpm::compute_rho_at_z_s(p, sign * below, 0.0, rho, &drho);
        double rrho = 0, rdrho = 0;
        literal::rho_at_z(p, sign * below, 0.0, rrho, &rdrho);
        EXPECT_GT(rho, 0.0) << "just inside the cut f is evaluated";
        EXPECT_TRUE(bits_equal(rho, rrho));
        EXPECT_TRUE(bits_equal(drho, rdrho));
        // One step inside the cut f is about 2e-15 and rho about 4.5e-8, so the slope is near
        // 2.2e7 in size. It is negative at the top tip and positive at the bottom one; multiplying
        // by sign folds both into one check.
        EXPECT_LT(sign * drho, -1e6) << "drho/dz grows without bound near the tips";
    }
}

TEST(VornRhoAtZ, UIsTheProductWithTheReciprocal) {
    // Find (c, z) where (z - zs)*(1/c) and (z - zs)/c straddle the cut, and
    // check the library follows the product.
    int found = 0;
    for (int i = 1; i < 20000 && found < 5; ++i) {
        const double c = 1.0 + i * 0.0001234567;
        const double z = c * kRhoCut;  // near the cut
        for (double zz : {std::nextafter(z, 0.0), z, std::nextafter(z, 10.0)}) {
            const double up = zz * (1.0 / c);
            const double ud = zz / c;
            // Only points where the two ways of forming u fall on different sides of the cut can
            // tell them apart; the rest prove nothing and are passed over.
            if ((up >= kRhoCut) == (ud >= kRhoCut)) continue;
            ++found;
            double rho = kSentinel;
            vpm::compute_rho_at_z_s(params_t{c}, zz, 0.0, rho);
            if (up >= kRhoCut) {
                EXPECT_TRUE(bits_equal(rho, 0.0)) << "c = " << c << " z = " << zz;
            } else {
                EXPECT_GT(rho, 0.0) << "c = " << c << " z = " << zz;
            }
        }
    }
    // Without this check the test would pass silently if the search met no such point.
    EXPECT_GT(found, 0) << "no distinguishing case found";
}

TEST(VornRhoAtZ, ArithmeticOrderOnRandomShapesToTheLastBit) {
    std::mt19937_64 gen(606);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const params_t &p : random_shapes(60, 17, {.max_coefficients = 30})) {
        for (int j = 0; j < 25; ++j) {
            // The shift is arbitrary here, not the centre-of-mass value, since the procedure takes
            // it as given. The factor 1.05 on z puts about one point in twenty beyond a tip, where
            // both sides must return zeros.
            const double zs = (2.0 * unit(gen) - 1.0) * 0.5;
            const double z = zs + (2.0 * unit(gen) - 1.0) * p[0] * 1.05;
            double rho = 0, drho = 0, rrho = 0, rdrho = 0, rho_only = 0, rrho_only = 0;
            vpm::compute_rho_at_z_s(p, z, zs, rho, &drho);
            literal::rho_at_z(p, z, zs, rrho, &rdrho);
            vpm::compute_rho_at_z_s(p, z, zs, rho_only);
            literal::rho_at_z(p, z, zs, rrho_only, nullptr);
            ASSERT_TRUE(bits_equal(rho, rrho)) << describe(p) << " z = " << z;
            ASSERT_TRUE(bits_equal(drho, rdrho)) << describe(p) << " z = " << z;
            ASSERT_TRUE(bits_equal(rho_only, rrho_only)) << describe(p) << " z = " << z;
        }
    }
}

TEST(VornRhoAtZ, AgreesWithTheClosedFormAndFiniteDifferences) {
    for (const params_t &p : random_shapes(30, 19)) {
        const double zs = vpm::compute_vorn_z_shift_f(p);
        const double c = p[0];
        for (int j = -9; j <= 9; ++j) {
            // This keeps u within +-0.9, and the stencil adds only 2e-4 to that. Closer to a tip
            // rho behaves like a square root and the finite difference would lose its accuracy.
            const double z = zs + c * j / 10.0;
            double rho = 0, drho = 0;
            vpm::compute_rho_at_z_s(p, z, zs, rho, &drho);
            EXPECT_NEAR(rho, static_cast<double>(independent::rho(p, z, zs)), 1e-15 * (1 + rho));
            const double h = 1e-4 * c;
            auto r = [&](double x) {
                double v = 0;
                vpm::compute_rho_at_z_s(p, x, zs, v);
                return v;
            };
            const double fd = (r(z - 2 * h) - 8 * r(z - h) + 8 * r(z + h) - r(z + 2 * h)) / (12 * h);
            EXPECT_NEAR(drho, fd, 1e-9 * (1 + std::fabs(drho))) << describe(p) << " z = " << z;
        }
    }
}

TEST(VornRhoAtZ, VolumeIsFourPiOverThreeByQuadrature) {
    // Independent of the code's arithmetic: pi * integral of rho^2 dz, with
    // the library's rho and its centre-of-mass shift, is 4 pi/3, and the
    // centre of mass is at the origin.
    for (const params_t &p : random_shapes(40, 23)) {
        const double zs = vpm::compute_vorn_z_shift_f(p);
        const double c = p[0];
        // Integrating rho^2 rather than rho matters for convergence: rho^2 = f/c is smooth up to
        // the tips, whereas rho has a vertical tangent there.
        auto rho2 = [&](double z) {
            double v = 0;
            vpm::compute_rho_at_z_s(p, z, zs, v);
            return v * v;
        };
        auto zrho2 = [&](double z) { return z * rho2(z); };
        // With z = zs + c u the elongation cancels and the volume is pi times the integral of f
        // over [-1, 1]. The part 1 - u^2 gives 4/3, the sine terms integrate to 0, and a2 is
        // chosen so that the cosine terms cancel. An error in a2 shows here, one in the shift in
        // the moment.
        const long double volume = kPi * independent::integrate(rho2, zs - c, zs + c, 128);
        const long double moment = kPi * independent::integrate(zrho2, zs - c, zs + c, 128);
        EXPECT_NEAR(static_cast<double>(volume), 4.0 * kPi / 3.0, 1e-12) << describe(p);
        EXPECT_NEAR(static_cast<double>(moment), 0.0, 1e-12) << describe(p);
    }
}

TEST(VornRhoAtZ, SimpsonCrossCheckOfTheVolume) {
    // The same volume with composite Simpson on 20000 intervals.
    for (const params_t &p : random_shapes(5, 29)) {
        const double zs = vpm::compute_vorn_z_shift_f(p);
        const double c = p[0];
        // Simpson's rule needs an even number of intervals; an odd n would break the 1, 4, 2, ...,
        // 4, 1 pattern of weights.
        const int n = 20000;
        const double h = 2.0 * c / n;
        long double sum = 0.0L;
        for (int i = 0; i <= n; ++i) {
            double v = 0;
            vpm::compute_rho_at_z_s(p, zs - c + i * h, zs, v);
            const int w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
            sum += w * static_cast<long double>(v) * v;
        }
        EXPECT_NEAR(static_cast<double>(kPi * sum * h / 3.0L), 4.0 * kPi / 3.0, 1e-10) << describe(p);
    }
}

}  // namespace
