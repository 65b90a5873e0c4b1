// compute_vorn_shape_s (the C entry vorn_compute_shape is covered
// in c_entries_grid_test.cpp).
#include "grid_test_support.hpp"

namespace {

using namespace grid_test;

struct shape_result {
    double z_shift = 11.0;  // pre-filled: every output must be written
    double r_theta_0 = 12.0;
    double r_theta_pi = 13.0;
    bool is_star_convex = true;
    std::int32_t status = -99;
    std::string msg;
};

shape_result run_shape(const std::vector<double> &params, std::int32_t n, std::size_t length = 256) {
    shape_result r;
    r.msg = guarded_message(length, [&](std::span<char> msg) {
        vpm::compute_vorn_shape_s(params, n, r.z_shift, r.r_theta_0, r.r_theta_pi, r.is_star_convex, msg, r.status);
    });
    return r;
}

void expect_failure(const shape_result &r, std::int32_t status, const std::string &text) {
    EXPECT_EQ(r.status, status);
    EXPECT_FALSE(r.is_star_convex);
    EXPECT_TRUE(same_bits(r.z_shift, 0.0));
    EXPECT_TRUE(same_bits(r.r_theta_0, 0.0));
    EXPECT_TRUE(same_bits(r.r_theta_pi, 0.0));
    EXPECT_EQ(r.msg, stored(text, r.msg.size()));
}

void expect_success_outputs(const shape_result &r, double c) {
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.is_star_convex);
    EXPECT_EQ(r.msg, blanks(r.msg.size()));
    EXPECT_TRUE(same_bits(r.r_theta_0, r.z_shift + c));
    EXPECT_TRUE(same_bits(r.r_theta_pi, std::abs(r.z_shift - c)));
}

// ---------------------------------------------------------------------------
// Worked examples
// ---------------------------------------------------------------------------

TEST(ShapePipeline, UnitSphere) {
    for (int n : {3, 11, 101, 1001}) {
        SCOPED_TRACE(n);
        const shape_result r = run_shape({1.0}, n);
        expect_success_outputs(r, 1.0);
        EXPECT_TRUE(same_bits(r.z_shift, 0.0));
        EXPECT_EQ(r.r_theta_0, 1.0);
        EXPECT_EQ(r.r_theta_pi, 1.0);
    }
}

TEST(ShapePipeline, SymmetricShapesStayCentred) {
    // No odd coefficient: z_com = 0, and the measure at shift 0 is well below
    // -0.1, so the total shift is exactly 0 and the tips are at +-c.
    for (const std::vector<double> &p : {std::vector<double>{2.0}, std::vector<double>{2.5, 0.0, 0.4},
                                         std::vector<double>{1.3, 0.0, 0.25}}) {
        const shape_result r = run_shape(p, 101);
        expect_success_outputs(r, p[0]);
        EXPECT_EQ(r.z_shift, 0.0);
        EXPECT_EQ(r.r_theta_0, p[0]);
        EXPECT_EQ(r.r_theta_pi, p[0]);
    }
}

// ---------------------------------------------------------------------------
// Failure table
// ---------------------------------------------------------------------------

TEST(ShapePipeline, EmptyParameterVector) { expect_failure(run_shape({}, 101), 3, kEmptyParams); }

TEST(ShapePipeline, NonPositiveElongation) {
    expect_failure(run_shape({0.0, 0.1}, 101), 3, "Elongation c must be positive, got:   0.0000E+00");
    expect_failure(run_shape({-2.0}, 101), 3, "Elongation c must be positive, got:  -2.0000E+00");
    expect_failure(run_shape({-0.0}, 101), 3, "Elongation c must be positive, got:  -0.0000E+00");
    expect_failure(run_shape({1e-10}, 101), 3, "Elongation c must be positive, got:   1.0000E-10");
}

TEST(ShapePipeline, NonPositiveInteriorProfile) {
    // (1, 0, 0.9) on 5 points: z = (-1, -0.5, 0, 0.5, 1) before the move, and
    // f(0) = -0.2 at the middle one.
    expect_failure(run_shape({1.0, 0.0, 0.9}, 5), 1,
                   "Invalid shape: rho <= 0 at z =   0.0000E+00, rho =   0.0000E+00");
}

TEST(ShapePipeline, BeakSingularity) {
    expect_failure(run_shape({1.0, 0.0, 0.749625}, 101), 4,
                   "Shape too close to beak singularity: f_min =  5.000E-04 < threshold =  1.000E-03 at u =  0.000");
}

TEST(ShapePipeline, NotStarConvex) {
    expect_failure(run_shape({2.0, 0.0, 0.749}, 101), 2, kNotStarConvex);
    expect_failure(run_shape({2.0, 0.0, 0.749}, 101, 60), 2, kNotStarConvex);
    expect_failure(run_shape({2.5, 0.0, 0.749}, 201), 2, kNotStarConvex);
}

TEST(ShapePipeline, FirstFailingCheckWins) {
    // Empty vector before anything; c before the grid; positivity before the beak scan.
    expect_failure(run_shape({}, -5), 3, kEmptyParams);
    expect_failure(run_shape({-1.0, 0.0, 0.9}, 5), 3, "Elongation c must be positive, got:  -1.0000E+00");
    EXPECT_EQ(run_shape({1.0, 0.0, 0.9}, 101).status, 1);  // f_min < 0.001 as well
}

TEST(ShapePipeline, ShortMessageTexts) {
    expect_failure(run_shape({2.0, 0.0, 0.749}, 101, 20), 2, "Shape is not star-co");
    expect_failure(run_shape({}, 101, 5), 3, "Empty");
    const shape_result none = run_shape({}, 101, 0);
    EXPECT_EQ(none.status, 3);
    const shape_result ok = run_shape({1.0}, 101, 7);
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.msg, blanks(7));
}

// ---------------------------------------------------------------------------
// Grid sizes below the C layer's minimum
// ---------------------------------------------------------------------------

TEST(ShapePipeline, FewerThanThreePointsAcceptWithTheCentreOfMassShift) {
    const std::vector<double> p = {1.5, 0.1, 0.2};
    const double z_com = vpm::compute_vorn_z_shift_f(p);
    ASSERT_NE(z_com, 0.0);
    for (std::int32_t n : {2, 1, 0, -5}) {
        SCOPED_TRACE(n);
        const shape_result r = run_shape(p, n);
        expect_success_outputs(r, 1.5);
        EXPECT_TRUE(same_bits(r.z_shift, z_com + 0.0));
    }
    // ... unless the beak scan, which does not need the grid, fails.
    for (std::int32_t n : {2, 1, 0}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(run_shape({1.0, 0.0, 0.749625}, n).status, 4);
    }
}

TEST(ShapePipeline, TwoPointsAcceptEvenANonStarConvexShape) {
    const shape_result r = run_shape({2.0, 0.0, 0.749}, 2);
    expect_success_outputs(r, 2.0);
    EXPECT_EQ(r.z_shift, 0.0);
}

// ---------------------------------------------------------------------------
// The pipeline is the composition of the grid, the validation, the
// centre-of-mass shift and the star-convexity check
// ---------------------------------------------------------------------------

class PipelineOfShapes : public testing::TestWithParam<shape_case> {};

TEST_P(PipelineOfShapes, StatusMessageAndPlacement) {
    const shape_case &sc = GetParam();
    const double c = sc.params[0];
    for (int n : {101, 201}) {
        SCOPED_TRACE(n);
        const shape_result r = run_shape(sc.params, n);
        if (sc.status != 0) {
            expect_failure(r, sc.status, expected_failure_message(sc, n));
            continue;
        }
        expect_success_outputs(r, c);

        // Total shift = z_com + the star shift of the grid moved by z_com.
        vpm::rho_z_grid_t g = library_grid(sc.params, n);
        const double z_com = vpm::compute_vorn_z_shift_f(sc.params);
        for (std::size_t i = 0; i < g.z.size(); ++i) g.z[i] += z_com;
        g.z_min += z_com;
        g.z_max += z_com;
        double s = -1.0;
        bool convex = false;
        message_text msg(256);
        vpm::check_star_convexity_s(sc.params, g, s, convex, msg.span());
        ASSERT_TRUE(convex);
        EXPECT_TRUE(same_bits(r.z_shift, z_com + s));

        // Mathematics: the shape placed at the total shift is star-convex by
        // the measure, and the tips lie on both sides of the origin.
        EXPECT_LE(measure_at_total_shift(sc.params, n, r.z_shift), -0.01 + 1e-12);
        EXPECT_LT(std::abs(r.z_shift), c);
        EXPECT_NEAR(r.r_theta_0 + r.r_theta_pi, 2 * c, 1e-15 * c);
    }
}

INSTANTIATE_TEST_SUITE_P(RealisticShapes, PipelineOfShapes, testing::ValuesIn(realistic_shapes()), case_name);

}  // namespace
