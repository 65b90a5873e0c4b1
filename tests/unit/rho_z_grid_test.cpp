// the rho(z) grid record and compute_rho_z_grid_s.
#include "grid_test_support.hpp"

#include <cstring>

namespace {

using namespace grid_test;

// Tests pin down three things: how an array tells absent from present-but-empty, how a grid record
// copies, moves and assigns, and what compute_rho_z_grid_s leaves in its record, status and
// message text. Many cases go through fill(), which makes one call on a fresh record and returns
// all three outputs; cases that need earlier contents or another text length call the function
// directly. Exact results are compared bit by bit, so the order of the arithmetic and the sign of
// a zero count as part of the result. The parameterized suite at the end repeats the checks of a
// filled grid over a table of shapes and, for the invariants, several point counts.
struct fill_result {
    vpm::rho_z_grid_t grid;
    // No test here expects -99, so a call that left the status unset would fail its status check.
    std::int32_t status = -99;
    std::string msg;  // the whole 256-character text
};

// The record starts in its default state on each call, so nothing carries over between cases. n is
// passed on unchanged, zero and negative counts included.
fill_result fill(const std::vector<double> &params, std::int32_t n) {
    fill_result r;
    r.msg = guarded_message(256, [&](std::span<char> msg) { vpm::compute_rho_z_grid_s(params, n, r.grid, r.status, msg); });
    return r;
}

// Compares bits, not numbers: 0.0 and -0.0 differ, while a NaN equals a NaN with the same bits.
// Sizes are compared first so that memcmp stays within both arrays, and size 0 skips memcmp
// because a null pointer is not a valid argument even for zero bytes. An absent and an empty array
// count as equal here, so presence needs its own check.
bool same_values(const vpm::double_array_t &a, const vpm::double_array_t &b) {
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Presence is compared separately because same_values cannot tell absent from empty. With EXPECT
// instead of ASSERT, one run reports every field that differs.
void expect_same_record(const vpm::rho_z_grid_t &a, const vpm::rho_z_grid_t &b) {
    EXPECT_EQ(a.n, b.n);
    EXPECT_EQ(a.initialized, b.initialized);
    EXPECT_TRUE(same_bits(a.z_min, b.z_min));
    EXPECT_TRUE(same_bits(a.z_max, b.z_max));
    EXPECT_EQ(a.z.present(), b.z.present());
    EXPECT_EQ(a.rho.present(), b.rho.present());
    EXPECT_EQ(a.drho_dz.present(), b.drho_dz.present());
    EXPECT_TRUE(same_values(a.z, b.z));
    EXPECT_TRUE(same_values(a.rho, b.rho));
    EXPECT_TRUE(same_values(a.drho_dz, b.drho_dz));
}

// The first parameter is the elongation c, so grids of this shape run from z = -1.5 to z = 1.5.
const std::vector<double> kAsym = {1.5, 0.1, 0.2};  // a mass-asymmetric shape

// ---------------------------------------------------------------------------
// double_array_t: absent versus present-but-empty
// ---------------------------------------------------------------------------

TEST(DoubleArray, DefaultIsAbsent) {
    vpm::double_array_t a;
    EXPECT_FALSE(a.present());
    EXPECT_EQ(a.size(), 0u);
}

// size() is 0 here just as for a default array, so present() is what separates the two states.
TEST(DoubleArray, ZeroLengthIsPresentAndEmpty) {
    vpm::double_array_t a(0);
    EXPECT_TRUE(a.present());
    EXPECT_EQ(a.size(), 0u);
}

TEST(DoubleArray, SizedArrayHoldsZeros) {
    vpm::double_array_t a(7);
    // These two must be ASSERTs: the loop below indexes seven elements and must not run on a
    // shorter array.
    ASSERT_TRUE(a.present());
    ASSERT_EQ(a.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_TRUE(same_bits(a[i], 0.0));
}

TEST(DoubleArray, CopyKeepsPresenceAndOwnsStorage) {
    vpm::double_array_t absent;
    vpm::double_array_t empty(0);
    vpm::double_array_t full = make_array({1.0, -2.5, 3.25});

    const vpm::double_array_t absent_copy(absent);
    const vpm::double_array_t empty_copy(empty);
    vpm::double_array_t full_copy(full);
    EXPECT_FALSE(absent_copy.present());
    EXPECT_TRUE(empty_copy.present());
    EXPECT_EQ(empty_copy.size(), 0u);
    ASSERT_TRUE(full_copy.present());
    // A distinct address shows that the copy has its own storage; the write to element 1 below
    // confirms it, as the source must still read -2.5.
    EXPECT_NE(full_copy.data(), full.data());
    EXPECT_TRUE(same_values(full_copy, full));
    full_copy[1] = 99.0;
    EXPECT_EQ(full[1], -2.5);
}

TEST(DoubleArray, AssignmentTakesOverPresence) {
    vpm::double_array_t target = make_array({4.0, 5.0});
    // The target holds two values at this point, so taking over the absent state means giving up
    // existing storage, not just skipping a copy.
    target = vpm::double_array_t();
    EXPECT_FALSE(target.present());
    EXPECT_EQ(target.size(), 0u);

    target = vpm::double_array_t(0);
    EXPECT_TRUE(target.present());
    EXPECT_EQ(target.size(), 0u);

    const vpm::double_array_t source = make_array({1.0, 2.0, 3.0});
    // The target is present with length 0 here, so this assignment also has to grow it from 0 to 3
    // elements.
    target = source;
    ASSERT_EQ(target.size(), 3u);
    EXPECT_NE(target.data(), source.data());
    EXPECT_TRUE(same_values(target, source));
}

TEST(DoubleArray, SelfAssignmentChangesNothing) {
    vpm::double_array_t a = make_array({1.0, 2.0, 3.0});
    // Assigning through a reference gives a self-assignment at run time without writing a = a,
    // which compilers may warn about. An operator that freed its storage before copying would lose
    // the three values.
    vpm::double_array_t &alias = a;
    a = alias;
    ASSERT_TRUE(a.present());
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(a[1], 2.0);
    EXPECT_EQ(a[2], 3.0);

    // The absent and the empty state are tried as well, since self-assignment must not turn one
    // into the other.
    vpm::double_array_t absent;
    vpm::double_array_t &absent_alias = absent;
    absent = absent_alias;
    EXPECT_FALSE(absent.present());

    vpm::double_array_t empty(0);
    vpm::double_array_t &empty_alias = empty;
    empty = empty_alias;
    EXPECT_TRUE(empty.present());
    EXPECT_EQ(empty.size(), 0u);
}

TEST(DoubleArray, ReleaseMakesAbsent) {
    vpm::double_array_t a = make_array({1.0});
    a.release();
    EXPECT_FALSE(a.present());
    EXPECT_EQ(a.size(), 0u);
}

// ---------------------------------------------------------------------------
// rho_z_grid_t value semantics
// ---------------------------------------------------------------------------

TEST(RhoZGridRecord, DefaultValue) { expect_default_grid(vpm::rho_z_grid_t{}); }

TEST(RhoZGridRecord, CopyIsDeep) {
    const vpm::rho_z_grid_t original = library_grid(kAsym, 11);
    vpm::rho_z_grid_t copy = original;
    expect_same_record(copy, original);
    EXPECT_NE(copy.z.data(), original.z.data());
    EXPECT_NE(copy.rho.data(), original.rho.data());
    EXPECT_NE(copy.drho_dz.data(), original.drho_dz.data());

    // The values are saved before the copy is written to. The original is const, so it could
    // change only through storage shared with the copy.
    const double z3 = original.z[3], rho3 = original.rho[3], d3 = original.drho_dz[3];
    copy.z[3] = 42.0;
    copy.rho[3] = 43.0;
    copy.drho_dz[3] = 44.0;
    EXPECT_TRUE(same_bits(original.z[3], z3));
    EXPECT_TRUE(same_bits(original.rho[3], rho3));
    EXPECT_TRUE(same_bits(original.drho_dz[3], d3));
}

TEST(RhoZGridRecord, CopyAssignmentReplacesEverything) {
    const vpm::rho_z_grid_t source = library_grid(kAsym, 11);
    // The target differs from the source in shape, limits and point count (5 against 11), so any
    // field that the assignment skipped would show up in the comparison.
    vpm::rho_z_grid_t target = library_grid({2.0}, 5);
    target = source;
    expect_same_record(target, source);
    EXPECT_NE(target.z.data(), source.z.data());
    EXPECT_NE(target.rho.data(), source.rho.data());
    EXPECT_NE(target.drho_dz.data(), source.drho_dz.data());
}

TEST(RhoZGridRecord, CopyOfDefaultKeepsArraysAbsent) {
    const vpm::rho_z_grid_t blank;
    const vpm::rho_z_grid_t copy(blank);
    expect_default_grid(copy);

    // Starting from a filled target matters: the assignment must make its arrays absent again, not
    // merely shorten them to length 0.
    vpm::rho_z_grid_t target = library_grid(kAsym, 7);
    target = blank;
    expect_default_grid(target);
}

TEST(RhoZGridRecord, CopyOfEmptyFilledGridKeepsArraysPresent) {
    // A fill with zero points is a successful fill, so this record is initialized and has present
    // arrays of length 0, unlike a default record.
    const vpm::rho_z_grid_t empty = library_grid({1.0}, 0);
    const vpm::rho_z_grid_t copy(empty);
    EXPECT_TRUE(copy.initialized);
    EXPECT_TRUE(copy.z.present());
    EXPECT_TRUE(copy.rho.present());
    EXPECT_TRUE(copy.drho_dz.present());
    EXPECT_EQ(copy.z.size(), 0u);
}

TEST(RhoZGridRecord, SelfAssignmentChangesNothing) {
    vpm::rho_z_grid_t g = library_grid(kAsym, 9);
    // This check relies on copies being deep. If the copy shared storage with g, damage to g would
    // appear in both and go unnoticed.
    const vpm::rho_z_grid_t before = g;
    vpm::rho_z_grid_t &alias = g;
    g = alias;
    expect_same_record(g, before);

    vpm::rho_z_grid_t blank;
    vpm::rho_z_grid_t &blank_alias = blank;
    blank = blank_alias;
    expect_default_grid(blank);
}

TEST(RhoZGridRecord, MoveKeepsValues) {
    vpm::rho_z_grid_t source = library_grid(kAsym, 9);
    // The reference copy is taken before the move because the source's contents are not relied on
    // afterwards. The record is then moved twice, once by construction and once by assignment.
    const vpm::rho_z_grid_t reference = source;
    vpm::rho_z_grid_t moved(std::move(source));
    expect_same_record(moved, reference);
    vpm::rho_z_grid_t assigned;
    assigned = std::move(moved);
    expect_same_record(assigned, reference);
}

// ---------------------------------------------------------------------------
// compute_rho_z_grid_s: failures and the default value afterwards
// ---------------------------------------------------------------------------

TEST(ComputeRhoZGrid, EmptyParametersGiveStatus3AndDefaultRecord) {
    const fill_result r = fill({}, 11);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.msg, stored(kEmptyParams, 256));
    expect_default_grid(r.grid);
}

TEST(ComputeRhoZGrid, FailedFillDiscardsFilledGrid) {
    // The four rejected inputs are no parameters at all, c = 0, a negative c, and a c that is
    // positive but too small.
    for (const std::vector<double> &bad : {std::vector<double>{}, std::vector<double>{0.0, 0.1},
                                           std::vector<double>{-2.0}, std::vector<double>{1e-10}}) {
        vpm::rho_z_grid_t g = library_grid(kAsym, 21);
        // Without a filled grid to begin with, finding a default record after the call would prove
        // nothing.
        ASSERT_TRUE(g.initialized);
        std::int32_t status = -1;
        message_text msg(256);
        vpm::compute_rho_z_grid_s(bad, 21, g, status, msg.span());
        EXPECT_EQ(status, 3);
        expect_default_grid(g);
    }
}

TEST(ComputeRhoZGrid, ElongationMessages) {
    struct row {
        double c;
        const char *text;
    };
    // The sign takes the place of one blank, so each text keeps the same length. Negative zero is
    // rejected and printed with its sign, and 1e-10 is rejected although it is positive: the limit
    // is a small positive number, not zero.
    const row rows[] = {
        {0.0, "Elongation c must be positive, got:   0.0000E+00"},
        {-2.0, "Elongation c must be positive, got:  -2.0000E+00"},
        {-0.0, "Elongation c must be positive, got:  -0.0000E+00"},
        {1e-10, "Elongation c must be positive, got:   1.0000E-10"},
    };
    for (const row &rw : rows) {
        SCOPED_TRACE(rw.text);
        const fill_result r = fill({rw.c, 0.2, 0.3}, 11);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.msg, stored(rw.text, 256));
        EXPECT_EQ(std::string(rw.text).size(), 48u);
        expect_default_grid(r.grid);
    }
}

// Together with the rejected 1e-10 above, this places the limit at or above 1e-10 and below 2e-10.
// With three points the step is 2c / 2 = c, so the grid is exactly -c, 0, c, and rho in the middle
// is sqrt(5e9), about 70711.
TEST(ComputeRhoZGrid, SmallestAcceptedElongation) {
    const double c = 2e-10;
    const fill_result r = fill({c}, 3);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.msg, blanks(256));
    ASSERT_TRUE(r.grid.initialized);
    EXPECT_TRUE(same_bits(r.grid.z[0], -c));
    EXPECT_TRUE(same_bits(r.grid.z[1], 0.0));
    EXPECT_TRUE(same_bits(r.grid.z[2], c));
    // f(0) = 1 for the spheroid: rho = sqrt(1 * (1/c)).
    EXPECT_TRUE(same_bits(r.grid.rho[1], std::sqrt(1.0 * (1.0 / c))));
}

// The fixed message must come out as stored() gives it for each length, down to an empty text. The
// status and the reset of the filled 5-point grid must not depend on how much text fits.
TEST(ComputeRhoZGrid, FixedMessageIntoShortAndLongTexts) {
    for (std::size_t length : {0u, 1u, 5u, 20u, 21u, 22u, 40u}) {
        SCOPED_TRACE(length);
        vpm::rho_z_grid_t g = library_grid(kAsym, 5);
        std::int32_t status = -1;
        message_text msg(length);
        vpm::compute_rho_z_grid_s({}, 5, g, status, msg.span());
        EXPECT_EQ(status, 3);
        EXPECT_EQ(msg.str(), stored(kEmptyParams, length));
        EXPECT_TRUE(msg.guards_intact());
        expect_default_grid(g);
    }
}

TEST(ComputeRhoZGrid, FormattedMessageIntoExactAndLongerTexts) {
    // The shortest length, 48, is exactly that of the formatted message, as ElongationMessages
    // checks.
    for (std::size_t length : {48u, 49u, 60u, 256u}) {
        SCOPED_TRACE(length);
        vpm::rho_z_grid_t g;
        std::int32_t status = -1;
        message_text msg(length);
        vpm::compute_rho_z_grid_s(std::vector<double>{-2.0}, 5, g, status, msg.span());
        EXPECT_EQ(status, 3);
        EXPECT_EQ(msg.str(), stored("Elongation c must be positive, got:  -2.0000E+00", length));
        EXPECT_TRUE(msg.guards_intact());
    }
}

// Here it is the formatted message that meets a text with no room, and the failure must still be
// reported through the status.
TEST(ComputeRhoZGrid, ZeroLengthTextStillSetsStatus) {
    vpm::rho_z_grid_t g;
    std::int32_t status = -1;
    message_text msg(0);
    vpm::compute_rho_z_grid_s(std::vector<double>{0.0}, 5, g, status, msg.span());
    EXPECT_EQ(status, 3);
    EXPECT_TRUE(msg.guards_intact());
    expect_default_grid(g);
}

// ---------------------------------------------------------------------------
// compute_rho_z_grid_s: successful fills
// ---------------------------------------------------------------------------

TEST(ComputeRhoZGrid, SuccessBlanksTextAndSetsStatus0) {
    vpm::rho_z_grid_t g;
    // The status starts at 77 and the text is filled with '#', so the test passes only if a
    // successful call overwrites both.
    std::int32_t status = 77;
    message_text msg(40, '#');
    vpm::compute_rho_z_grid_s(kAsym, 9, g, status, msg.span());
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(msg.all_blank());
    EXPECT_TRUE(msg.guards_intact());
    EXPECT_TRUE(g.initialized);
}

// With n = 2 the step is 2c, so the second point is 2c - c, which is exactly c. Comparing bits
// also rules out a negative zero or a tiny rounding remainder in rho at the tips.
TEST(ComputeRhoZGrid, TwoPointsAreTheTips) {
    for (double c : {1.0, 1.5, 2.5, 0.3}) {
        const fill_result r = fill({c, 0.1, 0.2}, 2);
        ASSERT_EQ(r.status, 0);
        const vpm::rho_z_grid_t &g = r.grid;
        EXPECT_EQ(g.n, 2);
        ASSERT_EQ(g.z.size(), 2u);
        EXPECT_TRUE(same_bits(g.z[0], -c));
        EXPECT_TRUE(same_bits(g.z[1], c));
        EXPECT_TRUE(same_bits(g.rho[0], 0.0));
        EXPECT_TRUE(same_bits(g.rho[1], 0.0));
        EXPECT_TRUE(same_bits(g.drho_dz[0], 0.0));
        EXPECT_TRUE(same_bits(g.drho_dz[1], 0.0));
        EXPECT_TRUE(same_bits(g.z_min, -c));
        EXPECT_TRUE(same_bits(g.z_max, c));
    }
}

TEST(ComputeRhoZGrid, ThreePointsEvaluateOnlyTheMiddle) {
    for (const std::vector<double> &p : {std::vector<double>{2.0}, std::vector<double>{1.0, 0.0, 0.3},
                                         std::vector<double>{1.5, 0.1, 0.2, 0.05}}) {
        const double c = p[0];
        const fill_result r = fill(p, 3);
        ASSERT_EQ(r.status, 0);
        const vpm::rho_z_grid_t &g = r.grid;
        ASSERT_EQ(g.z.size(), 3u);
        EXPECT_TRUE(same_bits(g.z[0], -c));
        EXPECT_TRUE(same_bits(g.z[1], 0.0));
        EXPECT_TRUE(same_bits(g.z[2], c));
        double f = 0.0, fp = 0.0;
        vpm::compute_vorn_f_and_derivatives_s(p, 0.0, f, &fp);
        // The expected values below take a square root of f and divide by one, so they apply only
        // where f is positive.
        ASSERT_GT(f, 0.0);
        // The reciprocal is part of the expectation: f * (1 / c) can round differently from f / c,
        // and then the bits would not match.
        EXPECT_TRUE(same_bits(g.rho[1], std::sqrt(f * (1.0 / c))));
        // fp is the derivative with respect to u = z / c. Differentiating rho^2 = f(u) / c gives 2
        // rho rho' = fp / c^2, and putting in rho = sqrt(f / c) leaves fp / (2c sqrt(f c)).
        EXPECT_TRUE(same_bits(g.drho_dz[1], fp / ((c + c) * std::sqrt(f * c))));
        EXPECT_TRUE(same_bits(g.rho[0], 0.0));
        EXPECT_TRUE(same_bits(g.rho[2], 0.0));
        EXPECT_TRUE(same_bits(g.drho_dz[0], 0.0));
        EXPECT_TRUE(same_bits(g.drho_dz[2], 0.0));
    }
    // Worked values: rho(0) of the spheroid c = 2 is sqrt(1/2); of
    // (1.0, 0.0, 0.3) it is sqrt(1 - a2 - a4) = sqrt(0.6).
    EXPECT_NEAR(fill({2.0}, 3).grid.rho[1], std::sqrt(0.5), 1e-15);
    // The list gives a4 = 0.3 but not a2. The value 0.6 follows with a2 = a4 / 3 = 0.1, since 1 -
    // 0.1 - 0.3 = 0.6.
    EXPECT_NEAR(fill({1.0, 0.0, 0.3}, 3).grid.rho[1], std::sqrt(0.6), 1e-15);
}

// A count of zero or less is no error: the fill succeeds with present, empty arrays and the limits
// -c and c. The record is expected to keep n as passed, even -1000, so n and the array length can
// differ.
TEST(ComputeRhoZGrid, ZeroAndNegativeCounts) {
    for (std::int32_t n : {0, -1, -1000}) {
        SCOPED_TRACE(n);
        const fill_result r = fill({1.5, 0.1}, n);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.msg, blanks(256));
        const vpm::rho_z_grid_t &g = r.grid;
        EXPECT_TRUE(g.initialized);
        EXPECT_TRUE(g.z.present());
        EXPECT_TRUE(g.rho.present());
        EXPECT_TRUE(g.drho_dz.present());
        expect_grid_extent(g, n, 0, -1.5, 1.5);
    }
}

// A lone point counts as an end of the grid, so rho and its slope are zero, while the limits still
// span the full shape from -1.5 to 1.5.
TEST(ComputeRhoZGrid, SinglePointHasZeroProfile) {
    const fill_result r = fill({1.5, 0.1}, 1);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.grid.rho.size(), 1u);
    EXPECT_EQ(r.grid.n, 1);
    EXPECT_EQ(r.grid.rho[0], 0.0);
    EXPECT_EQ(r.grid.drho_dz[0], 0.0);
    EXPECT_TRUE(same_bits(r.grid.z_min, -1.5));
    EXPECT_TRUE(same_bits(r.grid.z_max, 1.5));
}

// Every ordered comparison with NaN is false, so a NaN elongation does not count as too small.
// Status 0 therefore does not promise finite z values: all five are NaN here, even the first,
// while rho and its slope are zero.
TEST(ComputeRhoZGrid, NaNElongationPasses) {
    const fill_result r = fill({kNaN, 0.1, 0.2}, 5);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.msg, blanks(256));
    const vpm::rho_z_grid_t &g = r.grid;
    EXPECT_TRUE(g.initialized);
    ASSERT_EQ(g.z.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(std::isnan(g.z[i])) << i;
        EXPECT_EQ(g.rho[i], 0.0) << i;
        EXPECT_EQ(g.drho_dz[i], 0.0) << i;
    }
}

TEST(ComputeRhoZGrid, NonPositiveProfileGivesZerosNotErrors) {
    // f(0) = 1 - 0.3 - 0.9 < 0: the middle of the shape has no matter.
    const fill_result r = fill({1.0, 0.0, 0.9}, 5);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.grid.rho.size(), 5u);
    // The step is 2 / 4 = 0.5, so the points are -1, -0.5, 0, 0.5, 1. Index 2 lies in the gap, and
    // its neighbours at -0.5 and 0.5 still have matter.
    EXPECT_TRUE(same_bits(r.grid.z[2], 0.0));
    EXPECT_EQ(r.grid.rho[2], 0.0);
    EXPECT_EQ(r.grid.drho_dz[2], 0.0);
    EXPECT_GT(r.grid.rho[1], 0.0);
    EXPECT_GT(r.grid.rho[3], 0.0);
}

// Both the count (31 to 4) and the shape (c from 1.5 to 2) change, so leftover lengths or limits
// from the first fill would be noticed.
TEST(ComputeRhoZGrid, RefillWithAnotherCountResizes) {
    vpm::rho_z_grid_t g = library_grid(kAsym, 31);
    std::int32_t status = -1;
    message_text msg(256);
    vpm::compute_rho_z_grid_s(std::vector<double>{2.0}, 4, g, status, msg.span());
    EXPECT_EQ(status, 0);
    expect_grid_extent(g, 4, 4, -2.0, 2.0);
}

TEST(ComputeRhoZGrid, NoInteriorPointReachesTheCut) {
    // For the sphere f = 1 - u^2 > 0 at every |u| < 1, so every interior point
    // carries a positive rho even on a very fine grid.
    const int n = 200001;
    // The step is 2 / 200000 = 1e-5, so the interior point nearest a tip has |u| = 0.99999 and f
    // of about 2e-5, small but still positive.
    const vpm::rho_z_grid_t g = library_grid({1.0}, n);
    ASSERT_EQ(g.rho.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(g.rho[0], 0.0);
    EXPECT_EQ(g.rho[n - 1], 0.0);
    int non_positive = 0;
    // Failures are counted so that a broken grid gives one report instead of up to 199999. A NaN
    // is counted too, because NaN > 0.0 is false.
    for (int i = 1; i < n - 1; ++i) non_positive += g.rho[i] > 0.0 ? 0 : 1;
    EXPECT_EQ(non_positive, 0);
}

// Invariants of a filled record, for the table of realistic shapes.
class FilledGridInvariants : public testing::TestWithParam<shape_case> {};

TEST_P(FilledGridInvariants, HoldOnSeveralCounts) {
    const std::vector<double> &p = GetParam().params;
    const double c = p[0];
    // The counts start at 2 because the step below divides by n - 1.
    for (int n : {2, 3, 4, 10, 101, 256}) {
        SCOPED_TRACE(n);
        const fill_result r = fill(p, n);
        ASSERT_EQ(r.status, 0);
        const vpm::rho_z_grid_t &g = r.grid;
        EXPECT_TRUE(g.initialized);
        EXPECT_EQ(g.n, n);
        ASSERT_EQ(g.z.size(), static_cast<std::size_t>(n));
        ASSERT_EQ(g.rho.size(), static_cast<std::size_t>(n));
        ASSERT_EQ(g.drho_dz.size(), static_cast<std::size_t>(n));
        EXPECT_TRUE(same_bits(g.z_min, -c));
        EXPECT_TRUE(same_bits(g.z_max, c));
        EXPECT_TRUE(same_bits(g.z[0], -c));
        // The last point is (n - 1) * dz - c, where dz may have been rounded, so it gets a
        // relative tolerance. The first point is 0 * dz - c and must be exact.
        EXPECT_NEAR(g.z[n - 1], c, 1e-15 * c);
        const double dz = (c + c) / static_cast<double>(n - 1);
        for (int i = 0; i < n; ++i) {
            // Each z must come from its own index. Adding dz repeatedly would pile up rounding
            // errors and fail the comparison of bits.
            EXPECT_TRUE(same_bits(g.z[i], static_cast<double>(i) * dz - c)) << i;
            EXPECT_GE(g.rho[i], 0.0) << i;
            // Where there is no matter the slope must be zero as well, so that no division by a
            // vanishing rho reaches the record.
            if (g.rho[i] == 0.0) {
                EXPECT_EQ(g.drho_dz[i], 0.0) << i;
            }
        }
        EXPECT_EQ(g.rho[0], 0.0);
        EXPECT_EQ(g.rho[n - 1], 0.0);
        EXPECT_EQ(g.drho_dz[0], 0.0);
        EXPECT_EQ(g.drho_dz[n - 1], 0.0);
    }
}

TEST_P(FilledGridInvariants, ProfileMatchesTheMathematics) {
    // rho^2 = f(z/c)/c, and drho/dz agrees with a centred difference of rho(z).
    const std::vector<double> &p = GetParam().params;
    const double c = p[0];
    const int n = 41;
    const vpm::rho_z_grid_t g = library_grid(p, n);
    // The two tips are left out: the record stores a slope of 0 there by convention, whereas the
    // slope of a rounded tip grows without bound.
    for (int i = 1; i < n - 1; ++i) {
        const double u = g.z[i] * (1.0 / c);
        const double f = profile_f(p, u);
        if (f <= 0.0) {
            EXPECT_EQ(g.rho[i], 0.0) << i;
            continue;
        }
        EXPECT_NEAR(g.rho[i] * g.rho[i], f / c, 1e-14) << i;
        if (f < 1e-2) continue;  // too steep for a finite difference
        // With this step the error of the centred difference is of order h^2 = 1e-12 and rounding
        // adds roughly 1e-10, both well below the 1e-6 tolerance for moderate slopes.
        const double h = 1e-6;
        double rp = 0.0, rm = 0.0;
        vpm::compute_rho_at_z_s(p, g.z[i] + h, 0.0, rp);
        vpm::compute_rho_at_z_s(p, g.z[i] - h, 0.0, rm);
        // The tolerance is absolute for slopes up to 1 and relative beyond that: a slope of 5 may
        // be off by 5e-6.
        EXPECT_NEAR(g.drho_dz[i], (rp - rm) / (2 * h), 1e-6 * std::max(1.0, std::abs(g.drho_dz[i]))) << i;
    }
}

// Each shape in the table runs through both parameterized tests above, so adding a shape there
// extends both.
INSTANTIATE_TEST_SUITE_P(RealisticShapes, FilledGridInvariants, testing::ValuesIn(realistic_shapes()),
                         case_name);

}  // namespace
