// compute_vorn_radius_grid_s (the C entry vorn_compute_radius_grid
// is covered in c_entries_grid_test.cpp).
#include "grid_test_support.hpp"

#include <optional>

namespace {

using namespace grid_test;

// Carries one core call from run_grid to expect_failure or expect_radius_properties. The flag
// starts true, so only a failing call proves that it was written; NoAngleComputesNoRadius covers
// the other direction by starting from false.
struct radius_grid_result {
    std::vector<double> r;  // the radii, then the guard values after n_grid
    double z_shift = 9.0;   // pre-filled: every output must be written
    bool is_star_convex = true;
    // Stays at -99 when run_grid passes a null status pointer, which StatusIsOptional relies on.
    std::int32_t status = -99;
    std::string msg;
};

// Runs the core with an r of exactly max(n_grid, 0) values followed by guard
// values that must stay untouched.
radius_grid_result run_grid(const std::vector<double> &params, std::int32_t n_grid,
                            std::optional<std::int32_t> n_rho = std::nullopt, bool with_status = true,
                            std::size_t length = 256) {
    radius_grid_result res;
    // Clamp before the cast: an n_grid of -3 converted straight to std::size_t would wrap to a
    // huge count.
    const std::size_t count = static_cast<std::size_t>(std::max(n_grid, 0));
    res.r = sentinel_doubles(count);
    // The core runs inside the callback, so the other fields of res are filled as a side effect
    // while the message comes back as the return value.
    res.msg = guarded_message(length, [&](std::span<char> msg) {
        vpm::compute_vorn_radius_grid_s(params, n_grid, std::span<double>(res.r.data(), count), res.z_shift,
                                        res.is_star_convex, msg, n_rho, with_status ? &res.status : nullptr);
    });
    // The guards must be checked before the resize below drops them. After that res.r.size() is
    // the number of angles, and the helpers take it as such.
    for (std::size_t i = count; i < res.r.size(); ++i) EXPECT_EQ(res.r[i], kSentinelDouble) << "guard " << i;
    res.r.resize(count);
    return res;
}

// Holds only the scalar outputs; the radii stay in the buffer of the caller, who can then inspect
// the part past the span as well.
struct span_outcome {
    double z_shift;
    std::int32_t status;
};

// Runs the core on the first `span_length` values of `buffer`, a span that
// need not hold n_grid values; the caller checks what `buffer` holds.
span_outcome run_grid_on_span(const std::vector<double> &params, std::int32_t n_grid, std::vector<double> &buffer,
                              std::size_t span_length) {
    span_outcome o{0.0, -1};
    bool convex = false;
    message_text msg(256);
    // The span is built from a raw pointer without a bounds check, so span_length must not exceed
    // buffer.size(). It may be smaller or larger than n_grid.
    vpm::compute_vorn_radius_grid_s(params, n_grid, std::span<double>(buffer.data(), span_length), o.z_shift, convex,
                                    msg.span(), std::nullopt, &o.status);
    return o;
}

struct pipeline_outcome {
    double z_shift;
    std::int32_t status;
    std::string msg;
};

// Runs the shape analysis alone and serves as the reference for the shift. Here n is the number of
// z points, not of angles, so pass the size the grid routine ends up using: 100 for run_grid(p, 9,
// 7), for example.
pipeline_outcome pipeline(const std::vector<double> &params, std::int32_t n) {
    pipeline_outcome o{0.0, -1, {}};
    double r0 = 0, rpi = 0;
    bool convex = false;
    message_text msg(256);
    vpm::compute_vorn_shape_s(params, n, o.z_shift, r0, rpi, convex, msg.span(), o.status);
    o.msg = msg.str();
    return o;
}

// The full contract of a failed call: besides the status and the message, the flag is cleared and
// the shift and all radii are zeroed, so no partial result survives.
void expect_failure(const radius_grid_result &res, std::int32_t status, const std::string &text) {
    EXPECT_EQ(res.status, status);
    EXPECT_FALSE(res.is_star_convex);
    EXPECT_TRUE(same_bits(res.z_shift, 0.0));
    for (std::size_t i = 0; i < res.r.size(); ++i) EXPECT_TRUE(same_bits(res.r[i], 0.0)) << i;
    EXPECT_EQ(res.msg, stored(text, res.msg.size()));
}

// Cosine of the angle theta_i = i * pi / (n_grid - 1); with 41 angles the step is pi/40 and i = 20
// is the equator. The step is rounded first and then multiplied by i. Keep that order, because the
// long-vector test compares radii built from these cosines bit for bit.
double grid_cosine(int i, int n_grid) {
    // Also keeps a one-angle grid usable: the step would be pi / 0 = infinity, and 0 * infinity is
    // NaN.
    if (i == 0) return 1.0;
    const double dtheta = kPi / static_cast<double>(n_grid - 1);
    return std::cos(static_cast<double>(i) * dtheta);
}

// The properties every successful radius grid has: the end radii are the tip
// distances exactly, and every inner radius solves R sin(theta) = rho(R cos(theta)).
void expect_radius_properties(const std::vector<double> &params, const radius_grid_result &res) {
    const int n = static_cast<int>(res.r.size());
    // A fatal assertion in a helper returns from the helper only; the calling test goes on.
    ASSERT_GE(n, 2);
    const double c = params[0];
    // The tips lie at z_shift + c and z_shift - c. With c = 1.5 and a shift of 0.1 the end radii
    // are 1.6 and 1.4. The upper one is a signed sum, the lower one an absolute value.
    EXPECT_TRUE(same_bits(res.r[0], res.z_shift + c));
    EXPECT_TRUE(same_bits(res.r[n - 1], std::abs(res.z_shift - c)));
    for (int i = 1; i < n - 1; ++i) {
        const double R = res.r[i];
        EXPECT_GT(R, 0.0) << i;
        // The bound is absolute up to R = 1 and relative above it: 1e-12 for R = 0.5, 2e-12 for R
        // = 2.
        EXPECT_LT(std::abs(implicit_residual(params, grid_cosine(i, n), res.z_shift, R)), 1e-12 * std::max(1.0, R))
            << "theta index " << i << " R " << R;
    }
}

// ---------------------------------------------------------------------------
// Worked examples
// ---------------------------------------------------------------------------

TEST(RadiusGrid, UnitSphere) {
    const radius_grid_result res = run_grid({1.0}, 5);
    EXPECT_EQ(res.status, 0);
    EXPECT_TRUE(res.is_star_convex);
    EXPECT_EQ(res.msg, blanks(256));
    EXPECT_TRUE(same_bits(res.z_shift, 0.0));
    EXPECT_EQ(res.r[0], 1.0);
    EXPECT_EQ(res.r[4], 1.0);
    // The inner radii come from an iteration, so they get a tolerance, while the two poles above
    // are compared exactly.
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(res.r[i], 1.0, 1e-12) << i;
}

TEST(RadiusGrid, ProlateSpheroid) {
    // c = 2: R = 1 / sqrt(2 sin^2 + cos^2 / 4).
    const int n = 9;
    const radius_grid_result res = run_grid({2.0}, n);
    ASSERT_EQ(res.status, 0);
    EXPECT_EQ(res.z_shift, 0.0);
    EXPECT_EQ(res.r[0], 2.0);
    EXPECT_EQ(res.r[n - 1], 2.0);
    for (int i = 1; i < n - 1; ++i) {
        const double t = i * kPi / (n - 1);
        const double s = std::sin(t), co = std::cos(t);
        // At i = 4 of 9 the angle is pi/2 and the formula gives 1 / sqrt(2), about 0.7071.
        EXPECT_NEAR(res.r[i], 1.0 / std::sqrt(2 * s * s + co * co / 4), 1e-11) << i;
    }
}

TEST(RadiusGrid, TwoAnglesGiveTheTipDistances) {
    for (const std::vector<double> &p : {std::vector<double>{1.5, 0.1, 0.2}, std::vector<double>{2.0, 0.2, 0.6, 0.0, 0.1},
                                         std::vector<double>{1.0}}) {
        // Two angles are theta = 0 and theta = pi, so there is no inner radius to solve for and
        // both results can be compared bit for bit.
        const radius_grid_result res = run_grid(p, 2);
        ASSERT_EQ(res.status, 0);
        EXPECT_TRUE(same_bits(res.r[0], res.z_shift + p[0]));
        EXPECT_TRUE(same_bits(res.r[1], std::abs(res.z_shift - p[0])));
    }
}

// ---------------------------------------------------------------------------
// Size of the z grid of the shape analysis
// ---------------------------------------------------------------------------

TEST(RadiusGrid, ZGridSizeDecidesTheOutcome) {
    // (1, 0, 0.750075): f(0) = -1e-4 on a band |u| < 0.0036.  A grid with a
    // point in the band fails the positivity check (status 1); one that
    // straddles it passes and the beak scan fails (status 4).
    const std::vector<double> p = {1.0, 0.0, 0.750075};
    // The reported f_min is the value at u = 0, which the beak scan finds even though no z point
    // fell into the band.
    const std::string beak =
        "Shape too close to beak singularity: f_min = -1.000E-04 < threshold =  1.000E-03 at u =  0.000";
    const std::string at_zero = "Invalid shape: rho <= 0 at z =   0.0000E+00, rho =   0.0000E+00";

    // Absent: as many z points as angles (9: z = 0 is a grid point).
    expect_failure(run_grid(p, 9), 1, at_zero);
    // Given: raised to 100 (points at +-1/99, outside the band).
    expect_failure(run_grid(p, 9, 7), 4, beak);
    // Zero and negative sizes count as given, so they are raised to 100 like any small size and do
    // not fall back to n_grid.
    expect_failure(run_grid(p, 9, -5), 4, beak);
    expect_failure(run_grid(p, 9, 100), 4, beak);
    expect_failure(run_grid(p, 9, 0), 4, beak);
    // Given and above the floor: used as it is.
    expect_failure(run_grid(p, 9, 101), 1, at_zero);
    // An even count has no point at 0, but 500 points are dense enough: the two middle ones lie at
    // u = -1/499 and +1/499, about 0.002, inside the band. Index 249 is the negative one, and it
    // is reported first.
    expect_failure(run_grid(p, 9, 500), 1, rho_message(library_grid(p, 500).z[249], 0.0));
    // Absent with 100 angles: 100 z points, no floor needed.
    expect_failure(run_grid(p, 100), 4, beak);
}

TEST(RadiusGrid, ZGridSizeDecidesTheShift) {
    // A shape whose shift is reported by the search, so it depends on the grid.
    const std::vector<double> p = {2.0, 0.2, 0.6, 0.0, 0.1};
    const pipeline_outcome on9 = pipeline(p, 9), on100 = pipeline(p, 100), on500 = pipeline(p, 500);
    ASSERT_EQ(on9.status, 0);
    ASSERT_EQ(on100.status, 0);
    ASSERT_EQ(on500.status, 0);
    // The three shifts have to differ, otherwise the comparisons below could not tell which z grid
    // was used.
    ASSERT_NE(on9.z_shift, on100.z_shift);
    ASSERT_NE(on100.z_shift, on500.z_shift);

    EXPECT_TRUE(same_bits(run_grid(p, 9).z_shift, on9.z_shift));
    // 7 is raised to the floor of 100, so the shift matches the 100-point analysis and not a
    // 7-point one. Without a size, as in the line above, 9 angles really mean 9 z points.
    EXPECT_TRUE(same_bits(run_grid(p, 9, 7).z_shift, on100.z_shift));
    EXPECT_TRUE(same_bits(run_grid(p, 9, 100).z_shift, on100.z_shift));
    EXPECT_TRUE(same_bits(run_grid(p, 9, 500).z_shift, on500.z_shift));
    EXPECT_TRUE(same_bits(run_grid(p, 100).z_shift, on100.z_shift));
}

// ---------------------------------------------------------------------------
// Optional status, safe output span
// ---------------------------------------------------------------------------

TEST(RadiusGrid, StatusIsOptional) {
    const std::vector<double> p = {1.5, 0.1, 0.2};
    const radius_grid_result with = run_grid(p, 31, std::nullopt, true);
    const radius_grid_result without = run_grid(p, 31, std::nullopt, false);
    EXPECT_EQ(with.status, 0);
    EXPECT_EQ(without.status, -99);  // not written: there is none
    EXPECT_TRUE(without.is_star_convex);
    EXPECT_TRUE(same_bits(with.z_shift, without.z_shift));
    // Leaving out the status must not change a single bit of the 31 radii.
    EXPECT_EQ(std::memcmp(with.r.data(), without.r.data(), 31 * sizeof(double)), 0);

    // Without a status the caller can still recognise the failure by the cleared flag and the
    // message.
    const radius_grid_result fail = run_grid({}, 31, std::nullopt, false);
    EXPECT_FALSE(fail.is_star_convex);
    EXPECT_EQ(fail.msg, stored(kEmptyParams, 256));
}

TEST(RadiusGrid, StatusOfEachFailure) {
    expect_failure(run_grid({}, 21), 3, kEmptyParams);
    expect_failure(run_grid({0.0}, 21), 3, "Elongation c must be positive, got:   0.0000E+00");
    // Five angles and no z size give five z points, and the middle one is z = 0, where the shape
    // has no positive radius.
    expect_failure(run_grid({1.0, 0.0, 0.9}, 5), 1, "Invalid shape: rho <= 0 at z =   0.0000E+00, rho =   0.0000E+00");
    expect_failure(run_grid({2.0, 0.0, 0.749}, 101), 2, kNotStarConvex);
    // An odd count puts a point at u = 0. There f = 5e-4 is still positive, so the positivity
    // check passes, but it lies below the beak threshold of 1e-3.
    expect_failure(run_grid({1.0, 0.0, 0.749625}, 101), 4,
                   "Shape too close to beak singularity: f_min =  5.000E-04 < threshold =  1.000E-03 at u =  0.000");
}

TEST(RadiusGrid, WritesOnlyAsManyRadiiAsTheSpanHolds) {
    const std::vector<double> p = {1.5, 0.1, 0.2};
    const radius_grid_result full = run_grid(p, 17);
    ASSERT_EQ(full.status, 0);
    std::vector<double> buffer = sentinel_doubles(17);
    // A short span truncates the output but does not change the grid: the six values are the first
    // six of the 17-angle grid, not a 6-angle grid, and the call still succeeds.
    const span_outcome out = run_grid_on_span(p, 17, buffer, 6);
    EXPECT_EQ(out.status, 0);
    EXPECT_TRUE(same_bits(out.z_shift, full.z_shift));
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(same_bits(buffer[i], full.r[i])) << i;
    for (std::size_t i = 6; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kSentinelDouble) << i;
}

TEST(RadiusGrid, LongerSpanIsWrittenOnlyOverNGrid) {
    const std::vector<double> p = {1.5, 0.1, 0.2};
    std::vector<double> buffer = sentinel_doubles(12);
    const span_outcome out = run_grid_on_span(p, 5, buffer, 12);
    EXPECT_EQ(out.status, 0);
    EXPECT_TRUE(same_bits(buffer[0], out.z_shift + 1.5));
    // The lower tip belongs at index n_grid - 1 = 4, not at the last element of the longer span.
    EXPECT_TRUE(same_bits(buffer[4], std::abs(out.z_shift - 1.5)));
    for (std::size_t i = 5; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kSentinelDouble) << i;
}

TEST(RadiusGrid, FailureZeroesPrefilledRadii) {
    // Non-zero values everywhere, so each zero checked below must have been written by the failing
    // call.
    std::vector<double> buffer(8, 3.5);
    double z_shift = 3.5;
    bool convex = true;
    std::int32_t status = -1;
    message_text msg(256);
    vpm::compute_vorn_radius_grid_s(std::vector<double>{2.0, 0.0, 0.749}, 8, buffer, z_shift, convex, msg.span(),
                                    101, &status);
    EXPECT_EQ(status, 2);
    for (double v : buffer) EXPECT_TRUE(same_bits(v, 0.0));
    EXPECT_TRUE(same_bits(z_shift, 0.0));
    EXPECT_FALSE(convex);
}

// ---------------------------------------------------------------------------
// Angle counts below 2 (only reachable through the core)
// ---------------------------------------------------------------------------

TEST(RadiusGrid, NoAngleComputesNoRadius) {
    const std::vector<double> p = {1.5, 0.1, 0.2};
    const double z_com = vpm::compute_vorn_z_shift_f(p);
    // Zero and negative counts must behave alike. The span has room for four values, so only
    // n_grid can hold the writes back; run_grid would pass an empty span here.
    for (std::int32_t n_grid : {0, -3}) {
        SCOPED_TRACE(n_grid);
        std::vector<double> buffer = sentinel_doubles(4);
        double z_shift = 9;
        bool convex = false;
        std::int32_t status = -1;
        message_text msg(256);
        // Absent z-grid size: the analysis samples n_grid (< 3) points, which
        // it accepts with the centre-of-mass shift.
        vpm::compute_vorn_radius_grid_s(p, n_grid, std::span<double>(buffer.data(), 4), z_shift, convex, msg.span(),
                                        std::nullopt, &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(convex);
        // Adding 0.0 turns a -0.0 into +0.0 and leaves other values alone, so a bitwise comparison
        // does not fail on the sign of zero.
        EXPECT_TRUE(same_bits(z_shift, z_com + 0.0));
        for (double v : buffer) EXPECT_EQ(v, kSentinelDouble);
    }
}

TEST(RadiusGrid, OneAngleIsTheUpperTip) {
    const std::vector<double> p = {1.5, 0.1, 0.2};
    // The only angle is theta = 0. A step of pi / (n_grid - 1) does not exist for this count.
    const radius_grid_result res = run_grid(p, 1);
    EXPECT_EQ(res.status, 0);
    ASSERT_EQ(res.r.size(), 1u);
    EXPECT_TRUE(same_bits(res.z_shift, vpm::compute_vorn_z_shift_f(p) + 0.0));
    EXPECT_TRUE(same_bits(res.r[0], res.z_shift + 1.5));
}

// ---------------------------------------------------------------------------
// Parameter vectors longer than a shape record
// ---------------------------------------------------------------------------

TEST(RadiusGrid, LongVectorAnalysedWholeButRadiiFromFiftyEntries) {
    std::vector<double> p = {1.5, 0.1, 0.2};
    p.resize(50, 0.0);
    p.resize(60, 1e-4);  // entries 51..60: a52 .. a61, analysed by the pipeline
    const std::vector<double> first50(p.begin(), p.begin() + 50);
    const radius_grid_result res = run_grid(p, 41);
    ASSERT_EQ(res.status, 0);
    const pipeline_outcome whole = pipeline(p, 41), truncated = pipeline(first50, 41);
    // Proves that the ten extra entries move the shift; if they did not, the next check would hold
    // for a truncated analysis too.
    ASSERT_NE(whole.z_shift, truncated.z_shift);
    EXPECT_TRUE(same_bits(res.z_shift, whole.z_shift));
    for (int i = 0; i < 41; ++i) {
        double r = 0;
        // Reproduces the mixed rule: the shift comes from all 60 entries, the radius from the
        // first 50 only. Changing either side alone breaks the bitwise match.
        vpm::compute_radius_vorn_with_zshift_s(first50, grid_cosine(i, 41), res.z_shift, r);
        EXPECT_TRUE(same_bits(res.r[i], r)) << i;
    }
}

// ---------------------------------------------------------------------------
// Realistic shapes: properties of the mathematics
// ---------------------------------------------------------------------------

class RadiusGridOfShapes : public testing::TestWithParam<shape_case> {};

// Each shape runs with and without an explicit z size. n_used is the size the analysis should end
// up with: the angle count if none is given, otherwise the given one, as all of them are above the
// floor of 100.
TEST_P(RadiusGridOfShapes, StarConvexShapesSolveTheImplicitEquation) {
    const shape_case &sc = GetParam();
    struct size_case {
        int n_grid;
        std::optional<std::int32_t> n_rho;
        int n_used;
    };
    for (const size_case &sz : {size_case{101, std::nullopt, 101}, size_case{201, std::nullopt, 201},
                                size_case{61, 201, 201}, size_case{41, 101, 101}}) {
        SCOPED_TRACE(sz.n_grid);
        const radius_grid_result res = run_grid(sc.params, sz.n_grid, sz.n_rho);
        // Shapes expected to fail are checked for the complete failure contract at each size, and
        // the message may depend on n_used.
        if (sc.status != 0) {
            expect_failure(res, sc.status, expected_failure_message(sc, sz.n_used));
            continue;
        }
        ASSERT_EQ(res.status, 0);
        EXPECT_TRUE(res.is_star_convex);
        EXPECT_EQ(res.msg, blanks(256));
        EXPECT_TRUE(same_bits(res.z_shift, pipeline(sc.params, sz.n_used).z_shift));
        expect_radius_properties(sc.params, res);
        // The shift returned with the radii must itself meet the star-convexity margin of -0.01;
        // the 1e-12 only absorbs rounding.
        EXPECT_LE(measure_at_total_shift(sc.params, sz.n_used, res.z_shift), -0.01 + 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(RealisticShapes, RadiusGridOfShapes, testing::ValuesIn(realistic_shapes()), case_name);

}  // namespace
