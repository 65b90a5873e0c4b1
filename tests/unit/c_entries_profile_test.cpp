// The four C entries of the profile model: vorn_a2 and vorn_z_shift,
// vorn_compute_rho_profile and
// vorn_compute_radius_and_derivative_at_thetas, with the frame they
// share: zeroing over positive counts only, the status codes 0, 3
// and 5, the message rule, and bit-for-bit agreement with the core.
#include "profile_test_support.hpp"

#include <climits>
#include <optional>
#include <thread>

namespace {

using namespace profile_test;

// The texts are 16, 21 and 29 characters long. A buffer must have one more place for the
// terminator to hold one whole, which is where the lengths in the frame test come from.
const std::string kNz = "n_z must be >= 2";
const std::string kEmpty = "Empty parameter array";
const std::string kElongation = "Elongation c must be positive";

// The entries take a signed int count, so the tests can also pass zero or negative counts that
// size() could never give.
int n_of(const params_t &p) { return static_cast<int>(p.size()); }

// ---------------------------------------------------------------------------
// vorn_a2, vorn_z_shift
// ---------------------------------------------------------------------------

TEST(CVornA2ZShift, EmptyVectorIsNotRead) {
    // The pointer is null, so a read of even the elongation would crash. A count of zero or less
    // has to be settled before params is touched.
    for (int n : {0, -1, -1000, INT_MIN}) {
        EXPECT_TRUE(bits_equal(vorn_a2(nullptr, n), 0.0)) << n;
        EXPECT_TRUE(bits_equal(vorn_z_shift(nullptr, n), 0.0)) << n;
    }
}

TEST(CVornA2ZShift, SpecValues) {
    const double p1[] = {1.5, 0.0, 0.75};
    // Entry 0 is c and entry i holds a(i+2), so 0.75 is a4. It enters a2 with a plus sign and
    // divisor 3: 0.75 / 3 = 0.25.
    EXPECT_TRUE(bits_equal(vorn_a2(p1, 3), 0.25));
    const double p2[] = {1.5, 0.0, 0.75, 0.0, 0.5};
    // a6 = 0.5 comes in with a minus sign and divisor 5, giving 0.25 - 0.1. The expected value
    // repeats the operations in order, because the comparison is on bits and not within a
    // tolerance.
    EXPECT_TRUE(bits_equal(vorn_a2(p2, 5), 0.25 + -(0.5 / 5.0)));
    EXPECT_TRUE(bits_equal(vorn_a2(p2, 2), 0.0)) << "n_params = 2 hides a4";
    // 1e-31 lies below the 1e-30 magnitude from which a coefficient counts. Without that cut the
    // result would be about 3.3e-32, not zero.
    const double p3[] = {1.0, 0.0, 1e-31};
    EXPECT_TRUE(bits_equal(vorn_a2(p3, 3), 0.0));
    const double p4[] = {1.0, 0.25};
    // The shift is (c K) T with K = 3/(2 pi), about 0.4775. Here T is a3 alone, so the result is
    // about 0.119. The brackets fix the rounding and must stay as they are.
    EXPECT_TRUE(bits_equal(vorn_z_shift(p4, 2), (1.0 * kK) * 0.25));
    EXPECT_TRUE(bits_equal(vorn_z_shift(p4, 1), 0.0));
    const double p5[] = {2.0, 0.1};
    EXPECT_TRUE(bits_equal(vorn_z_shift(p5, 2), (2.0 * kK) * 0.1));
    // An elongation of 1e-10 or less gives a shift of zero even though a3 and a5 are set. 1e-10
    // itself is on the rejected side.
    for (double c : {0.0, 1e-10, -2.0}) {
        const double p[] = {c, 0.25, 0.0, 0.1};
        EXPECT_TRUE(bits_equal(vorn_z_shift(p, 4), 0.0)) << c;
    }
    // A NaN elongation is not less than or equal to any limit, so it is not turned into zero and
    // carries through the product.
    const double pn[] = {kNaN, 0.25};
    EXPECT_TRUE(std::isnan(vorn_z_shift(pn, 2)));
}

TEST(CVornA2ZShift, AgreeWithTheCoreBitForBit) {
    std::mt19937_64 gen(808);
    std::uniform_real_distribution<double> u(-0.4, 0.4);
    for (int trial = 0; trial < 300; ++trial) {
        // Lengths run from 1 to 120, past the hundred entries that the two sums can use, so both
        // the short and the capped case come up.
        params_t p(1 + static_cast<std::size_t>(gen() % 120));
        // This keeps c between 0.3 and 1.5, well above the rejection limit, so the shift is really
        // computed in each trial.
        p[0] = 0.3 + 3.0 * std::fabs(u(gen));
        for (std::size_t i = 1; i < p.size(); ++i) p[i] = u(gen);
        // Read no further than n_params: poison what follows.
        params_t padded = p;
        padded.resize(p.size() + 8, kNaN);
        const params_t before = padded;
        EXPECT_TRUE(bits_equal(vorn_a2(padded.data(), n_of(p)), vpm::compute_vorn_a2_f(p)));
        EXPECT_TRUE(bits_equal(vorn_z_shift(padded.data(), n_of(p)), vpm::compute_vorn_z_shift_f(p)));
        // A second expected value, from the support code: agreement with the core alone would not
        // show an error that the core and the entry share.
        EXPECT_TRUE(bits_equal(vorn_z_shift(padded.data(), n_of(p)), literal::z_shift(p)));
        for (std::size_t i = 0; i < padded.size(); ++i) {
            // The padding is NaN, and NaN never equals itself, so comparing the vectors with ==
            // would fail even when nothing was written. Comparing bits avoids that.
            ASSERT_TRUE(same_bits(padded[i], before[i])) << "params must only be read";
        }
    }
}

// ---------------------------------------------------------------------------
// vorn_compute_rho_profile: values
// ---------------------------------------------------------------------------

struct profile_out {
    int status;
    std::vector<double> z, rho, drho;
};

// Calls the entry with sentinel-filled arrays of n_z + 8 entries.
profile_out rho_profile(const params_t &p, int n_z, std::optional<int> n_params = std::nullopt) {
    // The places past n_z keep their sentinel unless the entry overruns, which is what the checks
    // after the call look for.
    profile_out out{-1, sentinel_doubles(n_z), sentinel_doubles(n_z), sentinel_doubles(n_z)};
    c_message msg(257);
    // A caller may give n_params smaller than p.size(). That is how a vector with NaN padding is
    // passed while its true length is still reported.
    out.status = vorn_compute_rho_profile(p.data(), n_params.value_or(n_of(p)), n_z,
                                          out.z.data(), out.rho.data(), out.drho.data(), 257,
                                          msg.data());
    // n_z may be negative, and converting it straight to size_t would wrap to a huge start index,
    // so it is clamped to zero first.
    const std::size_t count = static_cast<std::size_t>(std::max(n_z, 0));
    EXPECT_TRUE(all_sentinel(out.z, count)) << "z written beyond n_z";
    EXPECT_TRUE(all_sentinel(out.rho, count)) << "rho written beyond n_z";
    EXPECT_TRUE(all_sentinel(out.drho, count)) << "drho_dz written beyond n_z";
    // Success must write an empty string too; a caller may print the buffer without looking at the
    // status.
    if (out.status == 0) {
        EXPECT_TRUE(msg.holds(""));
    }
    return out;
}

TEST(CVornRhoProfile, SphereOnThreePoints) {
    const profile_out o = rho_profile({1.0}, 3);
    ASSERT_EQ(o.status, 0);
    // For c = 1 the points are z = -1, 0, 1 and rho is sqrt(1 - z^2). The true slope at the tips
    // is infinite, but the entry reports 0 there, and at the centre it is 0 by symmetry.
    const double z[] = {-1.0, 0.0, 1.0}, rho[] = {0.0, 1.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o.z[i], z[i]) << i;
        EXPECT_EQ(o.rho[i], rho[i]) << i;
        EXPECT_EQ(o.drho[i], 0.0) << i;
    }
}

TEST(CVornRhoProfile, ProlateSpheroidRunsFromMinusTwoToTwo) {
    const profile_out o = rho_profile({2.0}, 5);
    ASSERT_EQ(o.status, 0);
    EXPECT_TRUE(bits_equal(o.z[0], -2.0));
    EXPECT_TRUE(bits_equal(o.z[4], 2.0));
    EXPECT_TRUE(bits_equal(o.z[2], 0.0));
    // The squared radius is f/c, so stretching to c = 2 thins the waist: f(0) = 1 gives rho =
    // sqrt(1/2), about 0.707. Five points from -2 to 2 have a step of 1, so index 2 falls exactly
    // on z = 0.
    EXPECT_TRUE(bits_equal(o.rho[2], std::sqrt(0.5)));
    EXPECT_EQ(o.rho[0], 0.0);
    EXPECT_EQ(o.rho[4], 0.0);
}

TEST(CVornRhoProfile, CentreOfA4Shape) {
    const profile_out o = rho_profile({1.0, 0.0, 0.3}, 3);
    ASSERT_EQ(o.status, 0);
    // a4 = 0.3 gives a2 = 0.1, and both cosines are 1 at the centre, so f(0) = 1 - 0.1 - 0.3 =
    // 0.6. The tolerance is about two steps between neighbouring doubles at that size.
    EXPECT_NEAR(o.rho[1], std::sqrt(0.6), 2.3e-16);
}

TEST(CVornRhoProfile, TipsReportZeros) {
    for (const params_t &p : random_shapes(40, 71, {.max_coefficients = 20})) {
        // n_z = 2 is the smallest accepted value and leaves nothing but the two tips.
        for (int n_z : {2, 3, 101}) {
            const profile_out o = rho_profile(p, n_z);
            ASSERT_EQ(o.status, 0);
            const auto last = static_cast<std::size_t>(n_z - 1);
            EXPECT_TRUE(bits_equal(o.rho[0], 0.0)) << describe(p);
            EXPECT_TRUE(bits_equal(o.drho[0], 0.0)) << describe(p);
            EXPECT_TRUE(bits_equal(o.rho[last], 0.0)) << describe(p);
            EXPECT_TRUE(bits_equal(o.drho[last], 0.0)) << describe(p);
            const double zs = vpm::compute_vorn_z_shift_f(p);
            // The first z is zs - c with no further arithmetic, so it can be compared by bits. The
            // last is built from a rounded step and may miss zs + c slightly, hence the tolerance
            // that grows with c. Its rho and slope must be exactly zero all the same.
            EXPECT_TRUE(bits_equal(o.z[0], zs - p[0]));
            EXPECT_NEAR(o.z[last], zs + p[0], 4e-16 * (1 + p[0]));
        }
    }
}

TEST(CVornRhoProfile, AgreesWithTheCoreBitForBit) {
    for (const params_t &p : random_shapes(40, 73, {.max_coefficients = 30})) {
        for (int n_z : {2, 7, 64, 1001}) {
            params_t padded = p;
            padded.resize(p.size() + 4, kNaN);  // not to be read
            const profile_out o = rho_profile(padded, n_z, n_of(p));
            ASSERT_EQ(o.status, 0);
            const double c = p[0];
            const double zs = vpm::compute_vorn_z_shift_f(p);
            const double z_start = zs - c;
            // The step comes from c + c, not from the difference of the rounded end points, which
            // could differ in the last bit. For c = 1 and n_z = 3 it is 2 / 2 = 1.
            const double dz = (c + c) / static_cast<double>(n_z - 1);
            for (int i = 0; i < n_z; ++i) {
                // Each point is computed from its index and not by adding dz again and again, so
                // rounding errors do not build up. The reference must use the same operations in
                // the same order or the bit comparison fails.
                const double zi = i == 0 ? z_start : static_cast<double>(i) * dz + z_start;
                double rho = 0, drho = 0;
                vpm::compute_rho_at_z_s(p, zi, zs, rho, &drho);
                const auto k = static_cast<std::size_t>(i);
                ASSERT_TRUE(bits_equal(o.z[k], zi)) << describe(p) << " i = " << i;
                ASSERT_TRUE(bits_equal(o.rho[k], rho)) << describe(p) << " i = " << i;
                ASSERT_TRUE(bits_equal(o.drho[k], drho)) << describe(p) << " i = " << i;
            }
        }
    }
}

TEST(CVornRhoProfile, ElongationJustAboveTheThresholdIsAccepted) {
    const profile_out o = rho_profile({2e-10}, 3);
    EXPECT_EQ(o.status, 0);
    // c = 2e-10 is just over the 1e-10 limit. With f(0) = 1 the centre radius is sqrt(5e9), about
    // 70711, so a tiny c still gives a finite result.
    EXPECT_TRUE(bits_equal(o.rho[1], std::sqrt((1.0 / 2e-10) * 1.0)));
}

TEST(CVornRhoProfile, NaNElongationPassesTheCheck) {
    // The check rejects c by comparison, which NaN does not satisfy, so the status is 0. The
    // positions become NaN while rho and its slope come back as plain zeros.
    const profile_out o = rho_profile({kNaN, 0.1}, 4);
    EXPECT_EQ(o.status, 0);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isnan(o.z[i])) << i;
        EXPECT_TRUE(bits_equal(o.rho[i], 0.0)) << i;
        EXPECT_TRUE(bits_equal(o.drho[i], 0.0)) << i;
    }
}

TEST(CVornRhoProfile, NonPositiveProfileGivesZerosAndStatusZero) {
    // a4 = 0.9 splits the shape: f(0) < 0, no validity check is made.
    const profile_out o = rho_profile({1.0, 0.0, 0.9}, 11);
    EXPECT_EQ(o.status, 0);
    // a2 is 0.3 here, so f(0) = 1 - 0.3 - 0.9 = -0.2. Index 5 of 11 is z = 0, where a square root
    // would give NaN; the entry must report zero instead.
    EXPECT_TRUE(bits_equal(o.rho[5], 0.0));
    EXPECT_TRUE(bits_equal(o.drho[5], 0.0));
}

// ---------------------------------------------------------------------------
// vorn_compute_rho_profile: the frame, statuses and messages
// ---------------------------------------------------------------------------

struct frame_case {
    const char *name;
    params_t params;
    // Kept apart from params.size() so that a row can claim a zero or negative count while the
    // vector holds data.
    int n_params;
    int n_z;
    int status;
    std::string message;  // whole text before the message rule
};

// Rows with two faults pin the order of the checks: n_z first, then the count, then the
// elongation. For example, {0.0} with n_params = 0 must report the empty array and not the bad c.
// A new row needs its status and its text to follow that order.
std::vector<frame_case> frame_cases() {
    return {
        {"n_z_1", {1.0}, 1, 1, 5, kNz},
        {"n_z_0", {1.0}, 1, 0, 5, kNz},
        {"n_z_negative", {1.0}, 1, -4, 5, kNz},
        {"n_z_int_min", {1.0}, 1, INT_MIN, 5, kNz},
        {"n_z_1_before_empty_params", {}, 0, 1, 5, kNz},
        {"n_z_1_before_bad_c", {0.0}, 1, 1, 5, kNz},
        {"empty_params", {}, 0, 5, 3, kEmpty},
        {"negative_n_params", {1.0}, -2, 5, 3, kEmpty},
        {"empty_before_bad_c", {0.0}, 0, 2, 3, kEmpty},
        {"c_1e-10", {1e-10}, 1, 5, 3, kElongation},
        {"c_zero", {0.0, 0.1}, 2, 5, 3, kElongation},
        {"c_negative", {-1.0}, 1, 2, 3, kElongation},
        {"c_minus_inf", {-kInf}, 1, 3, 3, kElongation},
        {"success", {1.2, 0.1, 0.2}, 3, 9, 0, ""},
        {"success_two_points", {1.0}, 1, 2, 0, ""},
    };
}

TEST(CVornRhoProfileFrame, StatusesZeroingAndMessages) {
    // Apart from the extremes, the lengths sit around the size of each text. 16, 21 and 29 lose
    // just the last character of one text, and 17, 22 and 30 are the first to hold it whole.
    const std::vector<int> lengths = {INT_MIN, -1, 0, 1, 2, 9, 10, 16, 17, 18, 21, 22, 29, 30, 31, 257};
    for (const frame_case &tc : frame_cases()) {
        for (int msg_len : lengths) {
            SCOPED_TRACE(std::string(tc.name) + " msg_len = " + std::to_string(msg_len));
            const int count = std::max(tc.n_z, 0);
            std::vector<double> z = sentinel_doubles(count), rho = sentinel_doubles(count),
                                drho = sentinel_doubles(count);
            c_message msg(std::max(msg_len, 0));
            // With no points there is nothing to zero, so the arrays may be null; the n_z error
            // must be returned without touching them.
            const bool null_arrays = tc.n_z <= 0;
            const bool null_msg = msg_len <= 0;
            const bool null_params = tc.n_params <= 0;
            const int status = vorn_compute_rho_profile(
                null_params ? nullptr : tc.params.data(), tc.n_params, tc.n_z,
                null_arrays ? nullptr : z.data(), null_arrays ? nullptr : rho.data(),
                null_arrays ? nullptr : drho.data(), msg_len, null_msg ? nullptr : msg.data());
            EXPECT_EQ(status, tc.status);
            // Every failing status must leave the first n_z entries at zero, so a caller who
            // ignores the status sees no stale data. This includes n_z = 1, which is an error and
            // yet has one entry to clear.
            if (tc.status != 0) {
                EXPECT_TRUE(all_zero(z, static_cast<std::size_t>(count)));
                EXPECT_TRUE(all_zero(rho, static_cast<std::size_t>(count)));
                EXPECT_TRUE(all_zero(drho, static_cast<std::size_t>(count)));
            }
            EXPECT_TRUE(all_sentinel(z, static_cast<std::size_t>(count)));
            EXPECT_TRUE(all_sentinel(rho, static_cast<std::size_t>(count)));
            EXPECT_TRUE(all_sentinel(drho, static_cast<std::size_t>(count)));
            // A length of zero or less means no buffer at all, so not even a terminator may be
            // written.
            if (msg_len <= 0) {
                EXPECT_TRUE(msg.untouched());
            } else {
                EXPECT_TRUE(msg.holds(message_rule(tc.message, msg_len)));
            }
        }
    }
}

TEST(CVornRhoProfileFrame, SpecMessageCuts) {
    struct row {
        int msg_len;
        std::string expected;
    };
    // msg_len counts the terminator, so at most msg_len - 1 characters survive: 9 keeps the 8 of
    // "n_z must" and 10 adds the blank after it.
    const std::vector<row> rows = {
        {1, ""},
        {2, "n"},
        {9, "n_z must"},
        {10, "n_z must "},  // the cut may end in a blank
        {16, "n_z must be >= "},
        {17, "n_z must be >= 2"},
        {18, "n_z must be >= 2"},
        {257, "n_z must be >= 2"},
    };
    const double params[] = {1.0};
    for (const row &r : rows) {
        // n_z is 1 in these calls, so one double per array is enough room and it must still be
        // zeroed.
        double z = kSentinel, rho = kSentinel, drho = kSentinel;
        c_message msg(r.msg_len);
        EXPECT_EQ(vorn_compute_rho_profile(params, 1, 1, &z, &rho, &drho, r.msg_len, msg.data()), 5);
        EXPECT_TRUE(msg.holds(r.expected)) << "msg_len = " << r.msg_len;
        EXPECT_TRUE(bits_equal(z, 0.0));
        EXPECT_TRUE(bits_equal(rho, 0.0));
        EXPECT_TRUE(bits_equal(drho, 0.0));
    }
    // The whole-message rows of the other two texts.
    for (int n_params : {0, 1}) {
        // The same bad elongation serves both passes. With n_params = 0 it must not be looked at
        // and the empty text wins; with 1 it is read and rejected. 64 bytes hold either text
        // whole.
        const double bad[] = {1e-10};
        std::vector<double> z = sentinel_doubles(5), rho = sentinel_doubles(5), drho = sentinel_doubles(5);
        c_message msg(64);
        EXPECT_EQ(vorn_compute_rho_profile(bad, n_params, 5, z.data(), rho.data(), drho.data(), 64,
                                           msg.data()),
                  3);
        EXPECT_TRUE(msg.holds(n_params == 0 ? kEmpty : kElongation));
        EXPECT_TRUE(all_zero(z, 5));
        EXPECT_TRUE(all_sentinel(z, 5));
    }
}

TEST(CVornRhoProfileFrame, SuccessWithoutAMessageBuffer) {
    const double params[] = {1.0, 0.1};
    std::vector<double> z(4), rho(4), drho(4);
    // A null buffer is allowed as long as the length is zero or negative, and success does not
    // depend on having one.
    EXPECT_EQ(vorn_compute_rho_profile(params, 2, 4, z.data(), rho.data(), drho.data(), 0, nullptr), 0);
    EXPECT_EQ(vorn_compute_rho_profile(params, 2, 4, z.data(), rho.data(), drho.data(), -3, nullptr), 0);
}

// ---------------------------------------------------------------------------
// vorn_compute_radius_and_derivative_at_thetas
// ---------------------------------------------------------------------------

struct thetas_out {
    int status;
    std::vector<double> r, dr;
};

thetas_out radius_at_thetas(const params_t &p, const std::vector<double> &thetas, double z_shift,
                            std::optional<int> n_params = std::nullopt) {
    const int n = static_cast<int>(thetas.size());
    thetas_out out{-1, sentinel_doubles(n), sentinel_doubles(n)};
    out.status = vorn_compute_radius_and_derivative_at_thetas(
        p.empty() ? nullptr : p.data(), n_params.value_or(n_of(p)), thetas.data(), n,
        out.r.data(), out.dr.data(), z_shift);
    EXPECT_TRUE(all_sentinel(out.r, thetas.size())) << "r written beyond n_thetas";
    EXPECT_TRUE(all_sentinel(out.dr, thetas.size())) << "dr_dtheta written beyond n_thetas";
    return out;
}

TEST(CVornRadiusAtThetas, NoAnglesIsStatusFiveAndNothingWritten) {
    const double params[] = {1.0};
    for (int n : {0, -1, INT_MIN}) {
        // The vectors still hold guard entries for a count of 0, so a stray write would show.
        // Unlike the rho entry on an error, this one has nothing to zero.
        std::vector<double> r = sentinel_doubles(0), d = sentinel_doubles(0);
        const double thetas[] = {0.5};
        EXPECT_EQ(vorn_compute_radius_and_derivative_at_thetas(params, 1, thetas, n, r.data(), d.data(), 0.0),
                  5);
        EXPECT_TRUE(all_sentinel(r));
        EXPECT_TRUE(all_sentinel(d));
        // All pointers are null and n_params is 0, yet the status is still 5: the angle count is
        // checked before the parameters.
        EXPECT_EQ(vorn_compute_radius_and_derivative_at_thetas(nullptr, 0, nullptr, n, nullptr, nullptr, 0.0),
                  5);
    }
}

TEST(CVornRadiusAtThetas, UnusableVectorGivesOnesWithStatusZero) {
    const std::vector<double> thetas = {0.0, 0.4, 1.5707963267948966, 3.0, kPi};
    struct row {
        const char *name;
        params_t params;
        int n_params;
    };
    const std::vector<row> rows = {
        {"empty", {}, 0},
        {"negative_count", {2.0}, -1},
        {"c_1e-10", {1e-10, 0.2}, 2},
        {"c_zero", {0.0}, 1},
        {"c_negative", {-1.0}, 1},
    };
    for (const row &rw : rows) {
        // The rho entry answers such vectors with status 3. This one falls back to a unit sphere
        // with status 0, and the shift of 0.3 is ignored.
        const thetas_out o = radius_at_thetas(rw.params, thetas, 0.3, rw.n_params);
        EXPECT_EQ(o.status, 0) << rw.name;
        for (std::size_t i = 0; i < thetas.size(); ++i) {
            EXPECT_TRUE(bits_equal(o.r[i], 1.0)) << rw.name << " " << i;
            EXPECT_TRUE(bits_equal(o.dr[i], 0.0)) << rw.name << " " << i;
        }
    }
}

TEST(CVornRadiusAtThetas, TipsSignedAtZeroAbsoluteAtPi) {
    // With c = 2 and shift -3 the tips lie at z = -1 and z = -5. At theta = 0 the radius is the
    // signed position, -1; at pi it is the distance, 5. The origin lies outside the shape here,
    // which is what makes the two rules visible.
    const thetas_out o = radius_at_thetas({2.0}, {0.0, kPi}, -3.0);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(bits_equal(o.r[0], -1.0));
    EXPECT_TRUE(bits_equal(o.r[1], 5.0));
    EXPECT_TRUE(bits_equal(o.dr[0], 0.0));
    EXPECT_TRUE(bits_equal(o.dr[1], 0.0));
}

TEST(CVornRadiusAtThetas, ProlateSpheroid) {
    std::vector<double> thetas;
    for (int i = 0; i <= 30; ++i) thetas.push_back(kPi * i / 30.0);
    const thetas_out o = radius_at_thetas({2.0}, thetas, 0.0);
    EXPECT_EQ(o.status, 0);
    for (std::size_t i = 0; i < thetas.size(); ++i) {
        // This is the polar form of an ellipse with half-length 2 and squared waist 1/c = 0.5,
        // hence the factor 2 on sin^2 and the division by 4 on cos^2.
        EXPECT_NEAR(o.r[i], 1.0 / std::sqrt(2.0 * std::pow(std::sin(thetas[i]), 2) +
                                            std::pow(std::cos(thetas[i]), 2) / 4.0),
                    radius_tolerance({2.0}, 0.0, std::cos(thetas[i]), o.r[i]))
            << thetas[i];
    }
    EXPECT_TRUE(bits_equal(o.r.front(), 2.0));
    EXPECT_TRUE(bits_equal(o.r[30], 2.0));
    EXPECT_NEAR(o.r[15], 1.0 / std::sqrt(2.0), 1e-12);
}

TEST(CVornRadiusAtThetas, AgreesWithTheCoreBitForBit) {
    std::mt19937_64 gen(909);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const params_t &p : random_shapes(40, 79, {.max_coefficients = 15})) {
        // The shift is moved up to 0.1 away from the centre-of-mass value, so an entry that
        // derived its own shift instead of using the argument would fail.
        const double zs = vpm::compute_vorn_z_shift_f(p) + 0.1 * (2.0 * unit(gen) - 1.0);
        std::vector<double> thetas(1 + static_cast<std::size_t>(gen() % 50));
        // The angles spread from -0.1 pi to 1.1 pi, so values outside the usual range are covered
        // too. The first is then set to 0 so that a tip is in each sample.
        for (double &t : thetas) t = (unit(gen) * 1.2 - 0.1) * kPi;
        thetas[0] = 0.0;
        params_t padded = p;
        padded.resize(p.size() + 4, kNaN);  // not to be read
        const std::vector<double> thetas_before = thetas;
        const thetas_out o = radius_at_thetas(padded, thetas, zs, n_of(p));
        ASSERT_EQ(o.status, 0);
        std::vector<double> r(thetas.size()), d(thetas.size());
        vpm::compute_vorn_radius_and_derivative_at_thetas_s(p, thetas, zs, r, d);
        for (std::size_t i = 0; i < thetas.size(); ++i) {
            ASSERT_TRUE(bits_equal(o.r[i], r[i])) << describe(p) << " theta = " << thetas[i];
            ASSERT_TRUE(bits_equal(o.dr[i], d[i])) << describe(p) << " theta = " << thetas[i];
            double rr = 0, dd = 0;
            // This reference receives only cos(theta), so matching it means the results depend on
            // the angle through its cosine alone.
            literal::radius(p, zs, std::cos(thetas[i]), rr, dd);
            ASSERT_TRUE(bits_equal(o.r[i], rr)) << describe(p) << " theta = " << thetas[i];
            ASSERT_TRUE(bits_equal(o.dr[i], dd)) << describe(p) << " theta = " << thetas[i];
        }
        EXPECT_EQ(thetas, thetas_before) << "thetas must only be read";
    }
}

TEST(CVornRadiusAtThetas, VectorOfSixtyUsesTheFirstFifty) {
    params_t p60 = {1.2, -0.05, 0.15};
    p60.resize(60, 0.0);
    // Index 50 is a52, an even coefficient that vorn_a2 alone would count. Equal results for
    // counts 60 and 50 therefore need the cut at fifty entries to hold for the derived a2 as well
    // as for the series.
    for (std::size_t i = 50; i < 60; ++i) p60[i] = -0.01;
    const std::vector<double> thetas = {0.0, 0.3, 0.9, 1.6, 2.2, 2.9, kPi};
    const thetas_out a = radius_at_thetas(p60, thetas, 0.02, 60);
    const thetas_out b = radius_at_thetas(p60, thetas, 0.02, 50);
    for (std::size_t i = 0; i < thetas.size(); ++i) {
        EXPECT_TRUE(bits_equal(a.r[i], b.r[i])) << i;
        EXPECT_TRUE(bits_equal(a.dr[i], b.dr[i])) << i;
    }
}

TEST(CVornRadiusAtThetas, NaNElongationPassesTheCheck) {
    // As in the rho entry, NaN gets past the elongation check. The radius shows it at both tips,
    // while the derivative at theta = 0 stays zero.
    const thetas_out o = radius_at_thetas({kNaN}, {0.0, kPi}, 0.0);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(std::isnan(o.r[0]));
    EXPECT_TRUE(std::isnan(o.r[1]));
    EXPECT_TRUE(bits_equal(o.dr[0], 0.0));
}

// ---------------------------------------------------------------------------
// Concurrency: no shared state between calls
// ---------------------------------------------------------------------------

TEST(CVornProfileEntries, ConcurrentCallsGiveTheSerialResults) {
    const std::vector<params_t> shapes = random_shapes(8, 83, {.max_coefficients = 10});
    std::vector<double> thetas;
    for (int i = 0; i <= 64; ++i) thetas.push_back(kPi * i / 64.0);
    struct result {
        double a2 = 0, zs = 0;
        std::vector<double> z, rho, drho, r, dr;
    };
    // Writes go to out and a local message buffer, so runs on different results share nothing but
    // their inputs. The shift must be computed before the radius call, which takes it from out.zs.
    auto run = [&](const params_t &p, result &out) {
        out.a2 = vorn_a2(p.data(), n_of(p));
        out.zs = vorn_z_shift(p.data(), n_of(p));
        out.z.assign(257, 0.0);
        out.rho.assign(257, 0.0);
        out.drho.assign(257, 0.0);
        char msg[32];
        vorn_compute_rho_profile(p.data(), n_of(p), 257, out.z.data(), out.rho.data(), out.drho.data(),
                                 32, msg);
        out.r.assign(thetas.size(), 0.0);
        out.dr.assign(thetas.size(), 0.0);
        vorn_compute_radius_and_derivative_at_thetas(p.data(), n_of(p), thetas.data(),
                                                     static_cast<int>(thetas.size()), out.r.data(),
                                                     out.dr.data(), out.zs);
    };
    // Both vectors get their full size before any thread starts, so each thread writes its own
    // element and no reallocation can move it.
    std::vector<result> serial(shapes.size()), parallel(shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) run(shapes[i], serial[i]);
    std::vector<std::thread> threads;
    for (int repeat = 0; repeat < 4; ++repeat) {
        threads.clear();
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            // i is captured by value, because the loop changes it while the threads are already
            // running.
            threads.emplace_back([&, i] { run(shapes[i], parallel[i]); });
        }
        // All threads must be joined before the results are read, and before clear() in the next
        // round, since destroying a joinable thread ends the program.
        for (auto &t : threads) t.join();
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const result &a = serial[i], &b = parallel[i];
            EXPECT_TRUE(same_bits(a.a2, b.a2) && same_bits(a.zs, b.zs));
            for (std::size_t k = 0; k < a.z.size(); ++k) {
                ASSERT_TRUE(same_bits(a.z[k], b.z[k]) && same_bits(a.rho[k], b.rho[k]) &&
                            same_bits(a.drho[k], b.drho[k]));
            }
            for (std::size_t k = 0; k < a.r.size(); ++k) {
                ASSERT_TRUE(same_bits(a.r[k], b.r[k]) && same_bits(a.dr[k], b.dr[k]));
            }
        }
    }
}

}  // namespace
