// The shape record and the spherical radius R(theta) with dR/dtheta,
// through the core procedures.  (The C entry is in c_entries_profile_test.cpp.)
#include "profile_test_support.hpp"

namespace {

using namespace profile_test;

// Radius and derivative from one call, kept together so that tests can compare both with a closed
// form or with another route.
struct radius_result {
    double r, dr;
};

// Takes the route through the shape record, so only the first 50 parameters count. Both outputs
// start at the sentinel, which makes one that is not written show up in the comparisons.
radius_result radius(const params_t &p, double z_shift, double cos_theta) {
    radius_result out{kSentinel, kSentinel};
    vpm::compute_vorn_radius_and_derivative_s(vpm::make_vorn_shape_f(p, z_shift), cos_theta, out.r,
                                              out.dr);
    return out;
}

// Takes the angle itself, and the shift comes last, whereas radius() has the shift before the
// cosine. All are doubles, so swapped arguments would compile without a warning.
double radius_at(const params_t &p, double theta, double z_shift) {
    double r = kSentinel;
    vpm::compute_radius_at_theta_s(p, theta, z_shift, r);
    return r;
}

// ---------------------------------------------------------------------------
// make_vorn_shape_f
// ---------------------------------------------------------------------------

TEST(VornShapeRecord, KeepsTheFirstFiftyEntries) {
    // The sizes surround the capacity of 50: below, exactly at and above it, plus the empty
    // vector.
    for (std::size_t n : {0u, 1u, 7u, 49u, 50u, 51u, 60u, 120u}) {
        params_t p(n);
        // Each entry is distinct and non-zero, so a lost, shifted or repeated one is noticed.
        for (std::size_t i = 0; i < n; ++i) p[i] = 0.5 + static_cast<double>(i);
        const vpm::vorn_shape_t s = vpm::make_vorn_shape_f(p, -0.375);
        EXPECT_EQ(s.n_params, static_cast<std::int32_t>(std::min<std::size_t>(n, 50))) << n;
        for (std::size_t k = 0; k < 50; ++k) {
            // Unused slots must be zero and not left over: for n = 7 slots 0 to 6 hold 0.5 to 6.5
            // and slots 7 to 49 hold 0.0.
            const double expected = k < n ? p[k] : 0.0;
            EXPECT_TRUE(bits_equal(s.params[k], expected)) << "n = " << n << " entry " << k + 1;
        }
        EXPECT_TRUE(bits_equal(s.z_shift, -0.375));
    }
    EXPECT_EQ(vpm::vorn_shape_capacity, 50);
    EXPECT_EQ(std::tuple_size<decltype(vpm::vorn_shape_t::params)>::value, 50u);
}

TEST(VornShapeRecord, StoresAnyShiftAndIsAPlainValue) {
    // The record does not validate the shift; a NaN goes in and comes out.
    const vpm::vorn_shape_t a = vpm::make_vorn_shape_f(params_t{1.0, 0.2}, kNaN);
    EXPECT_TRUE(std::isnan(a.z_shift));
    vpm::vorn_shape_t b = vpm::make_vorn_shape_f(params_t{1.5, 0.1, 0.3}, 0.25);
    // The copy is taken before b is changed. If the record only referred to its parameters, the
    // copy would show 9.0 as well.
    const vpm::vorn_shape_t copy = b;
    b.params[0] = 9.0;
    EXPECT_TRUE(bits_equal(copy.params[0], 1.5)) << "copying a record copies its fields";
    const vpm::vorn_shape_t empty{};
    EXPECT_EQ(empty.n_params, 0);
    EXPECT_TRUE(bits_equal(empty.z_shift, 0.0));
    for (double x : empty.params) EXPECT_TRUE(bits_equal(x, 0.0));
}

// ---------------------------------------------------------------------------
// Edge cases of the root finding, as a table
// ---------------------------------------------------------------------------

struct pole_case {
    const char *name;
    params_t params;
    double z_shift, cos_theta;
    double r;  // bit for bit; dr_dtheta is +0.0 on every row
};

TEST(VornRadius, PolesAndUnusableRecords) {
    // The smallest double above the cut, and so the first cosine treated as a pole.
    const double above = std::nextafter(kPoleCut, 2.0);
    // Rules behind the rows: the top gives z_shift + c with its sign (-3 + 2 = -1), the bottom
    // gives |z_shift - c| (|-3 - 2| = 5). An empty vector or c <= 1e-10 gives 1.0, and that check
    // comes before the pole check: c = 1e-10 at the bottom with shift -2 still yields 1.0. Cosines
    // beyond +-1 count as poles.
    const std::vector<pole_case> cases = {
        {"top_signed", {2.0}, -3.0, 1.0, -1.0},
        {"bottom_absolute", {2.0}, -3.0, -1.0, 5.0},
        {"bottom_absolute_positive_shift", {2.0}, 3.0, -1.0, 1.0},
        {"top_is_shift_plus_c", {1.5, 0.2}, 0.125, 1.0, 0.125 + 1.5},
        {"just_above_cut_is_top", {2.0}, 0.5, above, 2.5},
        {"just_below_minus_cut_is_bottom", {2.0}, 0.5, -above, 1.5},
        {"cos_beyond_one_is_top", {2.0}, 0.0, 1.5, 2.0},
        {"cos_beyond_minus_one_is_bottom", {2.0}, 0.0, -7.0, 2.0},
        {"prolate_top", {2.0}, 0.0, 1.0, 2.0},
        {"prolate_bottom", {2.0}, 0.0, -1.0, 2.0},
        {"tiny_c_accepted_top", {2e-10}, 0.0, 1.0, 2e-10},
        {"empty", {}, 0.0, 0.3, 1.0},
        {"empty_at_pole", {}, 5.0, 1.0, 1.0},
        {"c_1e-10", {1e-10, 0.1}, 0.0, 0.3, 1.0},
        {"c_1e-10_at_pole", {1e-10}, -2.0, -1.0, 1.0},
        {"c_zero", {0.0}, 0.0, 0.0, 1.0},
        {"c_negative", {-2.0}, 0.0, 1.0, 1.0},
    };
    for (const auto &tc : cases) {
        const radius_result out = radius(tc.params, tc.z_shift, tc.cos_theta);
        EXPECT_TRUE(bits_equal(out.r, tc.r)) << tc.name;
        EXPECT_TRUE(bits_equal(out.dr, 0.0)) << tc.name;
    }
}

// Comparisons with NaN are false, so a NaN c is not caught as too small. It reaches the pole
// formula and makes R NaN, while the derivative keeps its constant 0.
TEST(VornRadius, NaNElongationPassesTheCheck) {
    for (double ct : {1.0, -1.0}) {
        const radius_result out = radius(params_t{kNaN}, 0.0, ct);
        EXPECT_TRUE(std::isnan(out.r)) << ct;
        EXPECT_TRUE(bits_equal(out.dr, 0.0)) << ct;
    }
}

// The pole comparisons are strict: a cosine equal to the cut is still solved for. Making them
// inclusive would return exactly 2 with a zero derivative here and fail the test.
TEST(VornRadius, TheCutValuesThemselvesGoToTheRootFinding) {
    // Prolate spheroid c = 2: the pole answer would be exactly 2 with dR = 0.
    for (double ct : {kPoleCut, -kPoleCut}) {
        const radius_result out = radius(params_t{2.0}, 0.0, ct);
        const double theta = std::acos(ct);
        EXPECT_FALSE(same_bits(out.r, 2.0)) << ct;
        EXPECT_NEAR(out.r, independent::spheroid_r(2.0, theta), 1e-12) << ct;
        EXPECT_NE(out.dr, 0.0) << ct;
        EXPECT_NEAR(out.dr, independent::spheroid_dr(2.0, theta), 1e-7) << ct;
    }
}

TEST(VornRadius, BracketSearchFailureRunsWithFiveHundredTwelveTimesTheTip) {
    // c = 2e-10: tips at 2e-10 but rho(0) = sqrt(1/c) = 7e4.  No residual of
    // the bracket search is positive, so R_hi = 512 * 2e-10; the start point
    // is clamped to R_hi, every Newton point overshoots, and the bisection
    // with R_lo = R_hi keeps R there through all 50 evaluations.
    const radius_result out = radius(params_t{2e-10}, 0.0, 0.0);
    // 512 is a power of two, so the product is exact and a bitwise comparison is possible. The
    // value is about 1e-7, far from the true radius of about 7e4: this pins down the fallback, not
    // a solution.
    EXPECT_TRUE(bits_equal(out.r, 512.0 * 2e-10));
    EXPECT_EQ(out.dr, 0.0);
}

TEST(VornRadius, UnitSphereHasRadiusOne) {
    // Includes both poles, so the direct answers and the iterated ones must agree on the same
    // sphere.
    for (int i = 0; i <= 180; ++i) {
        const double theta = kPi * i / 180.0;
        const radius_result out = radius(params_t{1.0}, 0.0, std::cos(theta));
        EXPECT_NEAR(out.r, 1.0, 1e-12) << theta;
        EXPECT_NEAR(out.dr, 0.0, 1e-10) << theta;
    }
}

struct spheroid_case {
    double c;
};

TEST(VornRadius, SpheroidsFollowTheClosedForm) {
    // rho^2 = (1 - z^2/c^2)/c: R = 1/sqrt(c sin^2 + cos^2/c^2); the
    // prolate case params = (2.0) is r = 1/sqrt(2 sin^2 + cos^2/4).
    for (double c : {0.6, 0.9, 1.0, 1.25, 2.0, 3.0, 4.5}) {
        // The poles are left out here; they are checked exactly at the end of the test.
        for (int i = 1; i < 180; ++i) {
            const double theta = kPi * i / 180.0;
            const radius_result out = radius(params_t{c}, 0.0, std::cos(theta));
            const double r = independent::spheroid_r(c, theta);
            // The iteration is judged by its residual, and a residual of e leaves an error of
            // about e / |F'| in R. The tolerance therefore depends on shape and angle and is not
            // one constant.
            EXPECT_NEAR(out.r, r, radius_tolerance({c}, 0.0, std::cos(theta), out.r))
                << "c = " << c << " theta = " << theta;
            EXPECT_NEAR(out.dr, independent::spheroid_dr(c, theta), 1e-9 * std::max(1.0, r))
                << "c = " << c << " theta = " << theta;
        }
    }
    // The documented values for params = (2.0); at pi/2, |F'| = 1, so 1e-12 holds.
    EXPECT_NEAR(radius_at(params_t{2.0}, kPi / 2, 0.0), 1.0 / std::sqrt(2.0), 1e-12);
    // cos(0) is 1 and cos(kPi) rounds to -1, so both calls take the pole answers and must match
    // exactly.
    EXPECT_TRUE(bits_equal(radius_at(params_t{2.0}, 0.0, 0.0), 2.0));
    EXPECT_TRUE(bits_equal(radius_at(params_t{2.0}, kPi, 0.0), 2.0));
    for (double ct : {1.0, -1.0}) EXPECT_TRUE(bits_equal(radius(params_t{2.0}, 0.0, ct).dr, 0.0));
}

TEST(VornRadius, ShiftedSphereFollowsTheClosedForm) {
    // All shifts are smaller than the radius 1, so the origin stays inside the sphere and each ray
    // meets the surface once. For s = -0.6 at theta = pi/2 the radius is sqrt(1 - 0.36) = 0.8.
    for (double s : {-0.6, -0.25, 0.1, 0.45, 0.7}) {
        for (int i = 1; i < 90; ++i) {
            const double theta = kPi * i / 90.0;
            const radius_result out = radius(params_t{1.0}, s, std::cos(theta));
            EXPECT_NEAR(out.r, independent::shifted_sphere_r(s, theta),
                        radius_tolerance({1.0}, s, std::cos(theta), out.r))
                << s << " " << theta;
            EXPECT_NEAR(out.dr, independent::shifted_sphere_dr(s, theta), 1e-9) << s << " " << theta;
        }
    }
}

TEST(VornRadius, EvenInTheta) {
    for (const params_t &p : random_shapes(10, 31, {.star_convex = true})) {
        const double zs = vpm::compute_vorn_z_shift_f(p);
        for (double theta : {0.0, 0.3, 1.1, 1.5707963267948966, 2.4, 3.0, kPi}) {
            double r1 = 0, d1 = 0, r2 = 0, d2 = 0;
            // Both signs go through the array driver in one call. Only the cosine tells the solver
            // about the angle, and it is the same for theta and -theta.
            const std::vector<double> th = {theta, -theta};
            std::vector<double> r(2), d(2);
            vpm::compute_vorn_radius_and_derivative_at_thetas_s(p, th, zs, r, d);
            r1 = r[0], d1 = d[0], r2 = r[1], d2 = d[1];
            EXPECT_TRUE(bits_equal(r1, r2)) << theta;
            // The derivative is the same number for both signs, not the negated one: a caller who
            // uses negative angles gets the slope that belongs to |theta|.
            EXPECT_TRUE(bits_equal(d1, d2)) << theta;
            EXPECT_TRUE(bits_equal(radius_at(p, theta, zs), radius_at(p, -theta, zs)));
        }
    }
}

TEST(VornRadius, ArithmeticOrderOnRandomShapesToTheLastBit) {
    // Literal oracle of the bracketed Newton iteration, on random shapes with
    // shifts that are not only the centre-of-mass one.
    std::mt19937_64 gen(707);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int mismatches = 0;
    for (const params_t &p : random_shapes(60, 37, {.max_coefficients = 12})) {
        const double zs_com = vpm::compute_vorn_z_shift_f(p);
        // The middle shift moves the centre-of-mass one by up to 0.2 either way: a draw of 0.25
        // gives 0.2 * (0.5 - 1) = -0.1.
        for (double zs : {zs_com, zs_com + 0.2 * (2.0 * unit(gen) - 1.0), 0.0}) {
            for (int j = 0; j < 12; ++j) {
                // The first cosine is the equator itself, which random draws would practically
                // never hit; the others are spread over [-1, 1).
                const double ct = j == 0 ? 0.0 : 2.0 * unit(gen) - 1.0;
                const radius_result out = radius(p, zs, ct);
                double r = 0, dr = 0;
                literal::radius(p, zs, ct, r, dr);
                // The comparison is bitwise, so reordering a sum or product in the library can
                // fail here although the result is just as accurate. Such a change has to be made
                // in the literal oracle too.
                if (!same_bits(out.r, r) || !same_bits(out.dr, dr)) {
                    ++mismatches;
                    ADD_FAILURE() << describe(p) << " z_shift = " << zs << " cos = " << ct << "\n r: "
                                  << bits_equal(out.r, r).message()
                                  << "\n dr: " << bits_equal(out.dr, dr).message();
                    // Ends the test after the sixth mismatch, so one systematic difference does
                    // not flood the log.
                    if (mismatches > 5) return;
                }
            }
        }
    }
}

TEST(VornRadius, SatisfiesTheImplicitEquation) {
    // R sin(theta) = rho(R cos(theta)) at the returned radius, with the
    // library's rho (tested on its own), to the iteration's tolerance.
    for (const params_t &p : random_shapes(40, 41, {.star_convex = true})) {
        const double zs = vpm::compute_vorn_z_shift_f(p);
        for (int i = 1; i < 60; ++i) {
            const double theta = kPi * i / 60.0;
            const double ct = std::cos(theta);
            const radius_result out = radius(p, zs, ct);
            // The sine is derived from the cosine, and the clamp keeps rounding from putting a
            // tiny negative number under the root.
            const double st = std::sqrt(std::max(1.0 - ct * ct, 0.0));
            double rho = 0;
            // The returned point lies at z = R cos(theta); its distance from the axis must equal
            // the profile there.
            vpm::compute_rho_at_z_s(p, out.r * ct, zs, rho);
            EXPECT_LT(std::fabs(out.r * st - rho), 1e-12 * std::max(1.0, out.r))
                << describe(p) << " theta = " << theta;
        }
    }
}

TEST(VornRadius, AgreesWithBisectionOnTheClosedFormProfile) {
    for (const params_t &p : random_shapes(25, 43, {.star_convex = true})) {
        const double zs = vpm::compute_vorn_z_shift_f(p);
        for (int i = 1; i < 24; ++i) {
            const double theta = kPi * i / 24.0;
            // Neither the Newton iteration nor the library's profile is involved here, so an error
            // shared by both would still be found.
            const double expected = independent::radius_by_bisection(p, zs, theta);
            const double r = radius_at(p, theta, zs);
            EXPECT_NEAR(r, expected, radius_tolerance(p, zs, std::cos(theta), r) + 1e-15)
                << describe(p) << " theta = " << theta;
        }
    }
}

TEST(VornRadius, DerivativeAgreesWithFiniteDifferences) {
    for (const params_t &p : random_shapes(25, 47, {.star_convex = true})) {
        const double zs = vpm::compute_vorn_z_shift_f(p);
        for (int i = 1; i < 30; ++i) {
            // Runs from about 0.15 to 2.99. The stencil reaches 2h to either side and so stays
            // well away from the poles, where the radius switches to the direct answer.
            const double theta = 0.05 + (kPi - 0.1) * i / 30.0;
            const radius_result out = radius(p, zs, std::cos(theta));
            // A compromise: the truncation error shrinks with h^4 = 1e-16, while an error of 1e-12
            // in the radii is amplified to about 1.5 * 1e-12 / 1e-4 = 1.5e-8. Both stay below the
            // tolerance of 1e-7; a much smaller h would not.
            const double h = 1e-4;
            const double fd = (radius_at(p, theta - 2 * h, zs) - 8 * radius_at(p, theta - h, zs) +
                               8 * radius_at(p, theta + h, zs) - radius_at(p, theta + 2 * h, zs)) /
                              (12 * h);
            EXPECT_NEAR(out.dr, fd, 1e-7) << describe(p) << " theta = " << theta;
        }
    }
}

TEST(VornRadius, EntriesAfterTheFiftiethAreIgnored) {
    // 60 entries give exactly the radii of the first 50, although entries 51
    // to 60 (a52..a61) would change the profile.
    params_t p60 = {1.4, 0.05, 0.1};
    p60.resize(60, 0.0);
    for (std::size_t i = 50; i < 60; ++i) p60[i] = 0.01;
    const params_t p50(p60.begin(), p60.begin() + 50);
    // One shift for both vectors, so the parameters are the only difference between the two sides.
    const double zs = vpm::compute_vorn_z_shift_f(p50);
    double rho60 = 0, rho50 = 0;
    vpm::compute_rho_at_z_s(p60, 0.3, zs, rho60);
    vpm::compute_rho_at_z_s(p50, 0.3, zs, rho50);
    // The profile function reads all 60 entries. Without this check the equalities below could
    // hold simply because the extra entries have no effect.
    ASSERT_FALSE(same_bits(rho60, rho50)) << "entries 51..60 must matter to the profile";
    for (int i = 0; i <= 36; ++i) {
        const double theta = kPi * i / 36.0;
        const radius_result a = radius(p60, zs, std::cos(theta));
        const radius_result b = radius(p50, zs, std::cos(theta));
        EXPECT_TRUE(bits_equal(a.r, b.r)) << theta;
        EXPECT_TRUE(bits_equal(a.dr, b.dr)) << theta;
        EXPECT_TRUE(bits_equal(radius_at(p60, theta, zs), radius_at(p50, theta, zs))) << theta;
    }
}

// ---------------------------------------------------------------------------
// The three wrappers
// ---------------------------------------------------------------------------

TEST(VornRadiusWrappers, WithZShiftIsTheRecordPath) {
    for (const params_t &p : random_shapes(15, 53)) {
        for (double ct : {-1.0, -0.8, -0.1, 0.0, 0.5, 0.99, 1.0}) {
            double r = kSentinel;
            // Bitwise equality with the record route means that the pole rule, the minimum for c
            // and the limit of 50 entries hold for this wrapper too.
            vpm::compute_radius_vorn_with_zshift_s(p, ct, 0.07, r);
            EXPECT_TRUE(bits_equal(r, radius(p, 0.07, ct).r));
        }
    }
    double r = kSentinel;
    vpm::compute_radius_vorn_with_zshift_s(params_t{}, 0.5, 0.0, r);
    EXPECT_TRUE(bits_equal(r, 1.0));
}

TEST(VornRadiusWrappers, AtThetaTakesTheStandardCosine) {
    for (const params_t &p : random_shapes(15, 59)) {
        // Angles outside [0, pi] are accepted and count only through their cosine: 7.0 stands for
        // 7 - 2 pi, about 0.717.
        for (double theta : {0.0, 1e-6, 0.4, 1.3, 2.2, 3.1, kPi, -0.9, 7.0}) {
            EXPECT_TRUE(bits_equal(radius_at(p, theta, -0.05), radius(p, -0.05, std::cos(theta)).r))
                << theta;
        }
    }
}

TEST(VornRadiusWrappers, ArrayDriverMatchesThePerAngleResults) {
    for (const params_t &p : random_shapes(15, 61)) {
        const double zs = vpm::compute_vorn_z_shift_f(p);
        std::vector<double> thetas;
        for (int i = 0; i <= 40; ++i) thetas.push_back(kPi * i / 40.0);
        std::vector<double> r(thetas.size(), kSentinel), d(thetas.size(), kSentinel);
        // Each entry must equal a separate call to the last bit, so the driver may not start one
        // angle from the root of its neighbour.
        vpm::compute_vorn_radius_and_derivative_at_thetas_s(p, thetas, zs, r, d);
        for (std::size_t i = 0; i < thetas.size(); ++i) {
            const radius_result one = radius(p, zs, std::cos(thetas[i]));
            EXPECT_TRUE(bits_equal(r[i], one.r)) << i;
            EXPECT_TRUE(bits_equal(d[i], one.dr)) << i;
        }
    }
}

TEST(VornRadiusWrappers, ArrayDriverProcessesOnlyWhatTheOutputsHold) {
    const params_t p = {1.3, 0.1, 0.2};
    const std::vector<double> thetas = {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0};
    struct row {
        std::size_t n_r, n_d;
    };
    // The shortest of the three lengths decides for both outputs: with room for 7 radii and 2
    // derivatives only 2 angles are processed, and r[2] stays untouched although it would fit.
    for (const row &sz : {row{7, 7}, row{3, 7}, row{7, 2}, row{0, 7}, row{4, 4}}) {
        // The buffers are longer than any span made from them, so a write past the span lands in
        // memory that is checked below.
        std::vector<double> r(10, kSentinel), d(10, kSentinel);
        vpm::compute_vorn_radius_and_derivative_at_thetas_s(
            p, thetas, 0.0, std::span<double>(r.data(), sz.n_r), std::span<double>(d.data(), sz.n_d));
        const std::size_t n = std::min({thetas.size(), sz.n_r, sz.n_d});
        for (std::size_t i = 0; i < n; ++i) {
            const radius_result one = radius(p, 0.0, std::cos(thetas[i]));
            EXPECT_TRUE(bits_equal(r[i], one.r)) << i;
            EXPECT_TRUE(bits_equal(d[i], one.dr)) << i;
        }
        EXPECT_TRUE(all_sentinel(r, n)) << "r beyond the processed angles";
        EXPECT_TRUE(all_sentinel(d, n)) << "dr_dtheta beyond the processed angles";
    }
    std::vector<double> r(4, kSentinel), d(4, kSentinel);
    // An empty list of angles is valid and leaves both outputs as they were.
    vpm::compute_vorn_radius_and_derivative_at_thetas_s(p, std::span<const double>{}, 0.0, r, d);
    EXPECT_TRUE(all_sentinel(r)) << "no angles: nothing written";
    EXPECT_TRUE(all_sentinel(d)) << "no angles: nothing written";
}

TEST(VornRadiusWrappers, ArrayDriverUnusableVectorGivesOnes) {
    const std::vector<double> thetas = {0.0, 0.7, kPi};
    // The three kinds of unusable vector: empty, c at the limit of 1e-10, and negative c.
    for (const params_t &p : {params_t{}, params_t{1e-10, 0.3}, params_t{-1.0}}) {
        std::vector<double> r(3, kSentinel), d(3, kSentinel);
        vpm::compute_vorn_radius_and_derivative_at_thetas_s(p, thetas, 0.4, r, d);
        for (int i = 0; i < 3; ++i) {
            // The poles are included: for c = -1 and shift 0.4 the top formula would give -0.6,
            // but the check of c comes first and yields 1.
            EXPECT_TRUE(bits_equal(r[static_cast<std::size_t>(i)], 1.0));
            EXPECT_TRUE(bits_equal(d[static_cast<std::size_t>(i)], 0.0));
        }
    }
}

}  // namespace
