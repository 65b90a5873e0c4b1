// The star-convexity check (star_convexity_measure_f, golden_section_shift_f,
// check_star_convexity_s) and the optimum (compute_vorn_star_convexity_optimum_s).
#include "grid_test_support.hpp"

namespace {

using namespace grid_test;

// Grid A: interior values v1 = (s - 0.5)/2 - 0.75, v2 = -1, v3 = -(s + 0.5)/2 - 0.75,
// so g(s) = max(|s|/2 - 1, -1) = |s|/2 - 1, all in exact dyadic arithmetic.
// The end points carry wild slopes that would change g if they entered.
vpm::rho_z_grid_t grid_a() {
    return make_grid({-1.0, -0.5, 0.0, 0.5, 1.0}, {0.0, 0.75, 1.0, 0.75, 0.0}, {100.0, 0.5, 0.0, -0.5, -100.0});
}

// g(s) = |s - 0.3| - 1: two interior points with slopes +1 and -1 at z = -0.3.
vpm::rho_z_grid_t grid_v() {
    return make_grid({-1.0, -0.3, -0.3, 1.0}, {0.0, 1.0, 1.0, 0.0}, {0.0, 1.0, -1.0, 0.0});
}

// g(s) = max(|s| - 1.5, -1): flat at -1 on [-0.5, 0.5].
vpm::rho_z_grid_t grid_flat_bottom() {
    return make_grid({-1.0, 0.0, 0.0, 0.0, 1.0}, {0.0, 1.5, 1.5, 1.0, 0.0}, {0.0, 1.0, -1.0, 0.0, 0.0});
}

// Three points: only the middle one counts, g(s) = (0.25 + s) * 2 - 0.5 = 2 s.
vpm::rho_z_grid_t grid_three() {
    return make_grid({-1.0, 0.25, 1.0}, {0.0, 0.5, 0.0}, {7.0, 2.0, 7.0});
}

vpm::rho_z_grid_t grid_two() { return make_grid({-1.0, 1.0}, {0.0, 0.0}, {0.0, 0.0}); }

// ---------------------------------------------------------------------------
// star_convexity_measure_f
// ---------------------------------------------------------------------------

TEST(StarConvexityMeasure, UninitializedIsLargestFinite) {
    const vpm::rho_z_grid_t blank;
    for (double s : {0.0, 1.0, -3.5, 1e300}) EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(blank, s), kHuge));
    vpm::rho_z_grid_t g = grid_a();
    g.initialized = false;
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(g, 0.0), kHuge));
}

TEST(StarConvexityMeasure, FewerThanThreePointsIsLowestFinite) {
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(grid_two(), 0.0), kLowest));
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(grid_two(), 17.0), kLowest));
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(make_grid({0.5}, {1.0}, {3.0}), 0.0), kLowest));
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(make_grid({}, {}, {}), 0.0), kLowest));
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(library_grid({1.5, 0.1}, 2), 0.3), kLowest));
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(library_grid({1.5, 0.1}, 0), 0.3), kLowest));
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(library_grid({1.5, 0.1}, -4), 0.3), kLowest));
}

TEST(StarConvexityMeasure, InteriorPointsOnly) {
    const vpm::rho_z_grid_t g = grid_a();
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(g, 0.0), -1.0));
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(g, 1.0), -0.5));   // end point would give 0
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(g, -2.0), 0.0));   // end point would give 100
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(g, 4.0), 1.0));
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(g, 0.5), -0.75));
}

TEST(StarConvexityMeasure, ThreePointsUseTheMiddleOnly) {
    const vpm::rho_z_grid_t g = grid_three();
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(g, 0.0), 0.0));
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(g, 1.0), 2.0));
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(g, -0.75), -1.5));
}

TEST(StarConvexityMeasure, StartsFromLowestFinite) {
    // Every interior value is -infinity: the maximum stays at the lowest finite double.
    const vpm::rho_z_grid_t g = make_grid({-1.0, 0.0, 1.0}, {0.0, kInf, 0.0}, {0.0, 0.0, 0.0});
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(g, 0.0), kLowest));
}

TEST(StarConvexityMeasure, EvaluationOrder) {
    // v = ((z + s) * d) - rho, in this order: with z = 1, s = 2^-53 the sum
    // rounds back to 1 (ties to even), so v = d - rho exactly.
    const double tiny = std::ldexp(1.0, -53);
    const vpm::rho_z_grid_t g = make_grid({0.0, 1.0, 2.0}, {0.0, 0.5, 0.0}, {0.0, 3.0, 0.0});
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(g, tiny), 2.5));
}

TEST(StarConvexityMeasure, NeverChangesTheGrid) {
    const vpm::rho_z_grid_t g = library_grid({2.0, 0.2, 0.4}, 41);
    vpm::rho_z_grid_t copy = g;
    (void)vpm::star_convexity_measure_f(copy, 0.37);
    EXPECT_EQ(std::memcmp(copy.z.data(), g.z.data(), 41 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(copy.rho.data(), g.rho.data(), 41 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(copy.drho_dz.data(), g.drho_dz.data(), 41 * sizeof(double)), 0);
}

TEST(StarConvexityMeasure, IgnoresTheInterval) {
    vpm::rho_z_grid_t g = grid_a();
    g.z_min = kNaN;
    g.z_max = kNaN;
    EXPECT_TRUE(same_bits(vpm::star_convexity_measure_f(g, 1.0), -0.5));
}

// ---------------------------------------------------------------------------
// golden_section_shift_f
// ---------------------------------------------------------------------------

TEST(GoldenSectionShift, NarrowBracketGivesExactlyZero) {
    // 4c <= 1e-6: no update, the midpoint of [-2c, 2c] is 0.
    for (double c : {2.5e-7, 2e-7, 1e-10, 1e-300, 0.0, -1.0, -2.5e-7}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(vpm::golden_section_shift_f(c, grid_a()), 0.0);
        EXPECT_EQ(vpm::golden_section_shift_f(c, grid_two()), 0.0);
        EXPECT_EQ(vpm::golden_section_shift_f(c, vpm::rho_z_grid_t{}), 0.0);
    }
}

TEST(GoldenSectionShift, JustWiderBracketIsSearched) {
    // 4c slightly above 1e-6: one update on ties moves the lower end up.
    const double s = vpm::golden_section_shift_f(2.6e-7, grid_two());
    EXPECT_GT(s, 0.0);
    EXPECT_LT(s, 5.2e-7);
}

TEST(GoldenSectionShift, TiesMoveTheLowerEnd) {
    // Every measure is equal on a grid of fewer than three points, and on an
    // uninitialized one: the bracket closes on its upper end 2c.
    for (double c : {1.0, 2.5, 0.01}) {
        SCOPED_TRACE(c);
        for (const vpm::rho_z_grid_t &g : {grid_two(), vpm::rho_z_grid_t{}, flat_measure_grid(9, 0.3)}) {
            const double s = vpm::golden_section_shift_f(c, g);
            EXPECT_LE(s, 2 * c);
            EXPECT_GE(s, 2 * c - 5e-7);
        }
    }
}

TEST(GoldenSectionShift, FlatBottomEndsAtItsUpperEdge) {
    // g is flat on [-0.5, 0.5]; equal values move the lower end up, so the
    // search leaves the flat stretch at its upper edge.
    const double s = vpm::golden_section_shift_f(1.0, grid_flat_bottom());
    EXPECT_NEAR(s, 0.5, 1e-6);
}

TEST(GoldenSectionShift, FindsTheMinimumOfAConvexMeasure) {
    EXPECT_NEAR(vpm::golden_section_shift_f(1.0, grid_v()), 0.3, 1e-6);
    EXPECT_NEAR(vpm::golden_section_shift_f(2.5, grid_v()), 0.3, 1e-6);
    EXPECT_NEAR(vpm::golden_section_shift_f(1.0, grid_a()), 0.0, 1e-6);
    // A measure that grows with s is smallest at the lower end -2c.
    EXPECT_NEAR(vpm::golden_section_shift_f(1.0, grid_three()), -2.0, 5e-7);
    EXPECT_GE(vpm::golden_section_shift_f(1.0, grid_three()), -2.0);
}

TEST(GoldenSectionShift, MinimumOutsideTheBracketGivesItsEdge) {
    // g = |s - 0.3| - 1 searched on [-0.1, 0.1]: the upper edge.
    const double s = vpm::golden_section_shift_f(0.05, grid_v());
    EXPECT_NEAR(s, 0.1, 5e-7);
    EXPECT_LE(s, 0.1);
}

// ---------------------------------------------------------------------------
// check_star_convexity_s
// ---------------------------------------------------------------------------

struct check_result {
    double shift = 99.0;
    bool convex = true;
    std::string msg;
};

check_result check(const std::vector<double> &params, const vpm::rho_z_grid_t &g, std::size_t length = 256) {
    check_result r;
    r.msg = guarded_message(length,
                            [&](std::span<char> msg) { vpm::check_star_convexity_s(params, g, r.shift, r.convex, msg); });
    return r;
}

TEST(CheckStarConvexity, TwoPointGridIsAccepted) {
    const check_result r = check({1.0}, grid_two());
    EXPECT_TRUE(r.convex);
    EXPECT_TRUE(same_bits(r.shift, 0.0));
    EXPECT_EQ(r.msg, blanks(256));
    const check_result lib = check({2.0, 0.0, 0.749}, library_grid({2.0, 0.0, 0.749}, 2));
    EXPECT_TRUE(lib.convex);
    EXPECT_EQ(lib.shift, 0.0);
}

TEST(CheckStarConvexity, UninitializedGridFails) {
    const check_result r = check({1.0}, vpm::rho_z_grid_t{});
    EXPECT_FALSE(r.convex);
    EXPECT_TRUE(same_bits(r.shift, 0.0));
    EXPECT_EQ(r.msg, stored(kNotStarConvex, 256));
    EXPECT_EQ(kNotStarConvex.size(), 51u);
}

TEST(CheckStarConvexity, MessageBufferLengths) {
    EXPECT_EQ(check({1.0}, vpm::rho_z_grid_t{}, 0).msg, "");
    EXPECT_EQ(check({1.0}, vpm::rho_z_grid_t{}, 20).msg, "Shape is not star-co");
    EXPECT_EQ(check({1.0}, vpm::rho_z_grid_t{}, 51).msg, kNotStarConvex);
    EXPECT_EQ(check({1.0}, vpm::rho_z_grid_t{}, 60).msg, kNotStarConvex + "         ");
    EXPECT_EQ(check({1.0}, vpm::rho_z_grid_t{}, 1).msg, "S");
}

TEST(CheckStarConvexity, SuccessBlanksTheMessage) {
    for (std::size_t length : {1u, 20u, 256u}) {
        message_text msg(length, '#');
        double shift = 5.0;
        bool convex = false;
        vpm::check_star_convexity_s(std::vector<double>{1.0}, grid_a(), shift, convex, msg.span());
        EXPECT_TRUE(convex);
        EXPECT_TRUE(msg.all_blank());
        EXPECT_TRUE(msg.guards_intact());
    }
}

TEST(CheckStarConvexity, FailureResetsPrefilledOutputs) {
    double shift = 5.0;
    bool convex = true;
    message_text msg(60, '#');
    vpm::check_star_convexity_s(std::vector<double>{1.0}, flat_measure_grid(7, 0.001), shift, convex, msg.span());
    EXPECT_FALSE(convex);
    EXPECT_TRUE(same_bits(shift, 0.0));
    EXPECT_EQ(msg.str(), kNotStarConvex + "         ");
}

TEST(CheckStarConvexity, AcceptanceThresholdIsInclusive) {
    // The measure is the constant -level, so it is -level at the midpoint too.
    const check_result at = check({1.0}, flat_measure_grid(7, 0.01));
    EXPECT_TRUE(at.convex);
    EXPECT_EQ(at.msg, blanks(256));
    // Measure at shift 0 is -0.01 > -0.1: the midpoint (near 2c by the tie rule) is reported.
    EXPECT_TRUE(same_bits(at.shift, vpm::golden_section_shift_f(1.0, flat_measure_grid(7, 0.01))));
    EXPECT_GT(at.shift, 2.0 - 5e-7);

    const check_result beyond = check({1.0}, flat_measure_grid(7, 0.011));
    EXPECT_TRUE(beyond.convex);

    const check_result above = check({1.0}, flat_measure_grid(7, next_down(0.01)));
    EXPECT_FALSE(above.convex);
    EXPECT_TRUE(same_bits(above.shift, 0.0));
    EXPECT_EQ(above.msg, stored(kNotStarConvex, 256));
}

TEST(CheckStarConvexity, ClearlyStarConvexShapesAreNotMoved) {
    // g(0) = -0.1 exactly: accepted and the shift stays 0.
    const check_result at = check({1.0}, flat_measure_grid(7, 0.1));
    EXPECT_TRUE(at.convex);
    EXPECT_TRUE(same_bits(at.shift, 0.0));

    const check_result deeper = check({1.0}, flat_measure_grid(7, 0.2));
    EXPECT_TRUE(deeper.convex);
    EXPECT_TRUE(same_bits(deeper.shift, 0.0));

    // Just above -0.1 the midpoint is reported.
    const check_result above = check({1.0}, flat_measure_grid(7, next_down(0.1)));
    EXPECT_TRUE(above.convex);
    EXPECT_GT(above.shift, 2.0 - 5e-7);

    // g = |s - 0.3| - 1: g(0) = -0.7 <= -0.1, so the found 0.3 is not reported.
    const check_result v = check({1.0}, grid_v());
    EXPECT_TRUE(v.convex);
    EXPECT_TRUE(same_bits(v.shift, 0.0));
}

TEST(CheckStarConvexity, ReportsTheSearchMidpointWhenNeeded) {
    // g = |s - 1.5| - 0.05: g(0) = 1.45 > -0.1, g(1.5) = -0.05 <= -0.01.
    const vpm::rho_z_grid_t g =
        make_grid({-1.0, -1.5, -1.5, 1.0}, {0.0, 0.05, 0.05, 0.0}, {0.0, 1.0, -1.0, 0.0});
    const check_result r = check({1.0}, g);
    EXPECT_TRUE(r.convex);
    EXPECT_NEAR(r.shift, 1.5, 1e-6);
    EXPECT_TRUE(same_bits(r.shift, vpm::golden_section_shift_f(1.0, g)));
    EXPECT_LE(vpm::star_convexity_measure_f(g, r.shift), -0.01);
}

TEST(CheckStarConvexity, ShallowMinimumFails) {
    // g = |s - 0.3| - 0.005: the best the search finds is -0.005 > -0.01.
    const vpm::rho_z_grid_t g =
        make_grid({-1.0, -0.3, -0.3, 1.0}, {0.0, 0.005, 0.005, 0.0}, {0.0, 1.0, -1.0, 0.0});
    const check_result r = check({1.0}, g);
    EXPECT_FALSE(r.convex);
    EXPECT_TRUE(same_bits(r.shift, 0.0));
    EXPECT_EQ(r.msg, stored(kNotStarConvex, 256));
}

TEST(CheckStarConvexity, ThreePointGridDecidesOnTheMiddle) {
    // g = 2 s: smallest at the lower end -2c, where it is about -4.
    const check_result r = check({1.0}, grid_three());
    EXPECT_TRUE(r.convex);
    EXPECT_NEAR(r.shift, -2.0, 5e-7);  // g(0) = 0 > -0.1: reported

    // A middle point that no shift helps: rho = 0.005, slope 0.
    const check_result bad = check({1.0}, make_grid({-1.0, 0.0, 1.0}, {0.0, 0.005, 0.0}, {0.0, 0.0, 0.0}));
    EXPECT_FALSE(bad.convex);
}

TEST(CheckStarConvexity, ReadsOnlyTheElongation) {
    // Only params(1) = c enters: the search bracket [-2c, 2c].
    const check_result a = check({1.0}, grid_three());
    const check_result b = check({1.0, 0.5, -0.3, 0.2}, grid_three());
    EXPECT_TRUE(same_bits(a.shift, b.shift));
    const check_result wide = check({2.5}, grid_three());
    EXPECT_NEAR(wide.shift, -5.0, 5e-7);
}

// ---------------------------------------------------------------------------
// compute_vorn_star_convexity_optimum_s
// ---------------------------------------------------------------------------

struct optimum_result {
    double shift = 99.0;
    double measure = 99.0;
    bool found = false;
    std::int32_t status = -99;
};

optimum_result optimum(const std::vector<double> &params, std::int32_t n) {
    optimum_result r;
    r.found = true;  // must be reset on failure
    vpm::compute_vorn_star_convexity_optimum_s(params, n, r.shift, r.measure, r.found, r.status);
    return r;
}

void expect_optimum_failure(const optimum_result &r, std::int32_t status) {
    EXPECT_EQ(r.status, status);
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(same_bits(r.shift, 0.0));
    EXPECT_TRUE(same_bits(r.measure, kHuge));
}

// The grid that the optimum searches: built, then moved by the centre-of-mass shift.
vpm::rho_z_grid_t moved_grid(const std::vector<double> &params, int n) {
    vpm::rho_z_grid_t g = library_grid(params, n);
    const double z_com = vpm::compute_vorn_z_shift_f(params);
    for (std::size_t i = 0; i < g.z.size(); ++i) g.z[i] += z_com;
    g.z_min += z_com;
    g.z_max += z_com;
    return g;
}

TEST(StarConvexityOptimum, BuilderFailures) {
    expect_optimum_failure(optimum({}, 101), 3);
    expect_optimum_failure(optimum({0.0, 0.1}, 101), 3);
    expect_optimum_failure(optimum({1e-10}, 101), 3);
    expect_optimum_failure(optimum({-2.0}, 101), 3);
}

TEST(StarConvexityOptimum, ValidationFailures) {
    expect_optimum_failure(optimum({1.0, 0.0, 0.9}, 101), 1);
    expect_optimum_failure(optimum({1.0, 0.0, 0.749625}, 101), 4);
    expect_optimum_failure(optimum({1.0, 0.0, 0.749625}, 2), 4);
}

TEST(StarConvexityOptimum, GridWithoutInteriorPoints) {
    const std::vector<double> p = {1.5, 0.1, 0.2};
    const double z_com = vpm::compute_vorn_z_shift_f(p);
    const double s_mid = vpm::golden_section_shift_f(1.5, grid_two());
    ASSERT_GE(s_mid, 3.0 - 5e-7);
    for (std::int32_t n : {2, 1, 0, -3}) {
        SCOPED_TRACE(n);
        const optimum_result r = optimum(p, n);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.found);
        EXPECT_TRUE(same_bits(r.measure, kLowest));
        EXPECT_TRUE(same_bits(r.shift, s_mid + z_com));
    }
}

TEST(StarConvexityOptimum, NarrowBracketReportsTheCentreOfMassShift) {
    const std::vector<double> p = {2e-7, 0.1};  // 4c <= 1e-6, passes builder and validation
    const optimum_result r = optimum(p, 51);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.found);
    EXPECT_TRUE(same_bits(r.shift, vpm::compute_vorn_z_shift_f(p)));
    EXPECT_TRUE(same_bits(r.measure, vpm::star_convexity_measure_f(moved_grid(p, 51), 0.0)));
}

TEST(StarConvexityOptimum, RejectedShapeIsStillReported) {
    const std::vector<double> p = {2.0, 0.0, 0.749};  // the pipeline's status 2
    const optimum_result r = optimum(p, 101);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.found);
    EXPECT_GT(r.measure, -0.01);
    EXPECT_LT(r.measure, 0.0);
}

TEST(StarConvexityOptimum, ClearlyStarConvexShapeStillReportsTheMidpoint) {
    // Measure at shift 0 well below -0.1: the pipeline keeps z_com, the
    // optimum reports the search midpoint plus z_com.
    const std::vector<double> p = {1.6, 0.1, 0.1};
    const double z_com = vpm::compute_vorn_z_shift_f(p);
    const optimum_result r = optimum(p, 101);
    ASSERT_EQ(r.status, 0);
    const vpm::rho_z_grid_t g = moved_grid(p, 101);
    ASSERT_LE(vpm::star_convexity_measure_f(g, 0.0), -0.1);
    const double s_mid = vpm::golden_section_shift_f(1.6, g);
    EXPECT_NE(s_mid, 0.0);
    EXPECT_TRUE(same_bits(r.shift, s_mid + z_com));

    double z_shift = -1, r0 = -1, rpi = -1;
    bool convex = false;
    std::int32_t status = -1;
    message_text msg(256);
    vpm::compute_vorn_shape_s(p, 101, z_shift, r0, rpi, convex, msg.span(), status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(same_bits(z_shift, z_com + 0.0));
    EXPECT_NE(z_shift, r.shift);
}

class OptimumOfShapes : public testing::TestWithParam<shape_case> {};

TEST_P(OptimumOfShapes, IsTheSearchOnTheMovedGrid) {
    const shape_case &sc = GetParam();
    const int n = 101;
    const optimum_result r = optimum(sc.params, n);
    if (sc.status == 1 || sc.status == 4) {
        expect_optimum_failure(r, sc.status);
        return;
    }
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.found);
    const vpm::rho_z_grid_t g = moved_grid(sc.params, n);
    const double s_mid = vpm::golden_section_shift_f(sc.params[0], g);
    EXPECT_TRUE(same_bits(r.shift, s_mid + vpm::compute_vorn_z_shift_f(sc.params)));
    EXPECT_TRUE(same_bits(r.measure, vpm::star_convexity_measure_f(g, s_mid)));
    // The measure is convex in s: nothing on the bracket is clearly smaller.
    const double c = sc.params[0];
    for (int k = 0; k <= 200; ++k) {
        const double s = -2 * c + 4 * c * k / 200.0;
        EXPECT_GE(vpm::star_convexity_measure_f(g, s), r.measure - 1e-4) << s;
    }
    if (sc.status == 2) {
        EXPECT_GT(r.measure, -0.01);
    } else {
        EXPECT_LE(r.measure, -0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(RealisticShapes, OptimumOfShapes, testing::ValuesIn(realistic_shapes()), case_name);

}  // namespace
