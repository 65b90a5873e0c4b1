// validate_rho_grid_s.
#include "grid_test_support.hpp"

namespace {

using namespace grid_test;

const std::vector<double> kSphere = {1.0};

struct validation_result {
    bool is_valid = true;
    std::int32_t status = -99;
    std::string msg;  // the whole text
};

validation_result validate(const vpm::rho_z_grid_t &g, const std::vector<double> &params,
                           std::size_t length = 256) {
    validation_result r;
    r.msg = guarded_message(length,
                            [&](std::span<char> msg) { vpm::validate_rho_grid_s(g, params, r.is_valid, r.status, msg); });
    return r;
}

void expect_valid(const validation_result &r) {
    EXPECT_TRUE(r.is_valid);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.msg.find_first_not_of(' ') == std::string::npos) << "[" << r.msg << "]";
}

// A three-point grid whose interior point is (z, rho).
vpm::rho_z_grid_t one_interior(double z, double rho) {
    return make_grid({-1.0, z, 1.0}, {0.0, rho, 0.0}, {0.0, 0.0, 0.0});
}

// ---------------------------------------------------------------------------
// Initialization check
// ---------------------------------------------------------------------------

TEST(ValidateRhoGrid, DefaultRecordIsNotInitialized) {
    const validation_result r = validate(vpm::rho_z_grid_t{}, {});  // params unused
    EXPECT_FALSE(r.is_valid);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.msg, stored(kNotInitialized, 256));
}

TEST(ValidateRhoGrid, UninitializedRecordWithArraysIsNotInitialized) {
    vpm::rho_z_grid_t g = one_interior(0.0, 0.0);  // would fail positivity
    g.initialized = false;
    const validation_result r = validate(g, {1.0, 0.0, 0.9});  // would fail the beak scan
    EXPECT_FALSE(r.is_valid);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.msg, stored(kNotInitialized, 256));
}

TEST(ValidateRhoGrid, NotInitializedIntoShortTexts) {
    EXPECT_EQ(validate(vpm::rho_z_grid_t{}, kSphere, 20).msg, "rho(z) grid not init");
    EXPECT_EQ(validate(vpm::rho_z_grid_t{}, kSphere, 27).msg, kNotInitialized);
    EXPECT_EQ(validate(vpm::rho_z_grid_t{}, kSphere, 5).msg, "rho(z");
    EXPECT_EQ(validate(vpm::rho_z_grid_t{}, kSphere, 30).msg, kNotInitialized + "   ");
    const validation_result r = validate(vpm::rho_z_grid_t{}, kSphere, 0);
    EXPECT_FALSE(r.is_valid);
    EXPECT_EQ(r.status, 1);
}

// ---------------------------------------------------------------------------
// Positivity check
// ---------------------------------------------------------------------------

TEST(ValidateRhoGrid, AtMostTwoPointsExamineNoPoint) {
    expect_valid(validate(make_grid({-1.0, 1.0}, {0.0, 0.0}, {0.0, 0.0}), kSphere));
    expect_valid(validate(make_grid({0.0}, {0.0}, {0.0}), kSphere));
    expect_valid(validate(make_grid({}, {}, {}), kSphere));
    // The library's own two-point grid of a usable shape.
    expect_valid(validate(library_grid({2.0, 0.1, 0.2}, 2), {2.0, 0.1, 0.2}));
}

TEST(ValidateRhoGrid, ThresholdIsInclusive) {
    const validation_result at = validate(one_interior(0.25, 1e-12), kSphere);
    EXPECT_FALSE(at.is_valid);
    EXPECT_EQ(at.status, 1);
    EXPECT_EQ(at.msg, stored("Invalid shape: rho <= 0 at z =   2.5000E-01, rho =   1.0000E-12", 256));

    expect_valid(validate(one_interior(0.25, 2e-12), kSphere));
    expect_valid(validate(one_interior(0.25, next_up(1e-12)), kSphere));
    EXPECT_EQ(validate(one_interior(0.25, next_down(1e-12)), kSphere).status, 1);
}

TEST(ValidateRhoGrid, SpecExampleMessage) {
    const validation_result r = validate(one_interior(0.25, 0.0), kSphere);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.msg, stored("Invalid shape: rho <= 0 at z =   2.5000E-01, rho =   0.0000E+00", 256));
}

TEST(ValidateRhoGrid, EndPointsAreNeverExamined) {
    // Negative and zero values at the two ends, positive inside.
    const vpm::rho_z_grid_t g =
        make_grid({-1.0, -0.5, 0.0, 0.5, 1.0}, {-5.0, 0.5, 0.6, 0.5, 0.0}, {0.0, 0.0, 0.0, 0.0, 0.0});
    expect_valid(validate(g, kSphere));
}

TEST(ValidateRhoGrid, FirstFailingPointIsNamed) {
    const vpm::rho_z_grid_t g =
        make_grid({-1.0, -0.5, 0.0, 0.5, 1.0}, {0.0, 0.5, 0.0, -1.0, 0.0}, {0.0, 0.0, 0.0, 0.0, 0.0});
    const validation_result r = validate(g, kSphere);
    EXPECT_FALSE(r.is_valid);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.msg, stored("Invalid shape: rho <= 0 at z =   0.0000E+00, rho =   0.0000E+00", 256));
}

TEST(ValidateRhoGrid, NaNRhoDoesNotFail) {
    expect_valid(validate(one_interior(0.0, kNaN), kSphere));
}

TEST(ValidateRhoGrid, UsesTheCountNotTheArrayLength) {
    // n = 3 covers only the first three entries; the failing fourth entry is
    // outside the record's count.
    vpm::rho_z_grid_t g = make_grid({-1.0, 0.0, 1.0, 2.0, 3.0}, {0.0, 0.7, 0.0, 0.0, 0.0}, {0, 0, 0, 0, 0});
    g.n = 3;
    expect_valid(validate(g, kSphere));
}

TEST(ValidateRhoGrid, ReadsNeitherDrhoNorTheInterval) {
    vpm::rho_z_grid_t g = one_interior(0.0, 0.8);
    g.drho_dz.release();
    g.z_min = kNaN;
    g.z_max = kNaN;
    expect_valid(validate(g, kSphere));
}

TEST(ValidateRhoGrid, PositivityComesBeforeTheBeakScan) {
    const std::vector<double> beak = {1.0, 0.0, 0.9};  // f(0) = -0.2
    const validation_result r = validate(one_interior(0.125, 0.0), beak);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.msg, stored("Invalid shape: rho <= 0 at z =   1.2500E-01, rho =   0.0000E+00", 256));
}

TEST(ValidateRhoGrid, LibraryGridOfASplitShapeFailsPositivity) {
    // (1, 0, 0.9) on 5 points: z = (-1, -0.5, 0, 0.5, 1); f(+-0.5) > 0, f(0) < 0.
    const std::vector<double> p = {1.0, 0.0, 0.9};
    const validation_result r = validate(library_grid(p, 5), p);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.msg, stored("Invalid shape: rho <= 0 at z =   0.0000E+00, rho =   0.0000E+00", 256));
}

// ---------------------------------------------------------------------------
// Beak scan
// ---------------------------------------------------------------------------

TEST(ValidateRhoGrid, BeakScanDoesNotDependOnTheGrid) {
    // f(0) = 0.0005 > 0: every interior rho is positive, yet f_min < 0.001.
    const std::vector<double> p = {1.0, 0.0, 0.749625};
    const std::string expected =
        "Shape too close to beak singularity: f_min =  5.000E-04 < threshold =  1.000E-03 at u =  0.000";
    for (int n : {2, 3, 11, 100, 101, 1001}) {
        SCOPED_TRACE(n);
        const validation_result r = validate(library_grid(p, n), p);
        EXPECT_FALSE(r.is_valid);
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.msg, stored(expected, 256));
    }
}

// The a3 of (1, a3) for which f(0.999) is exactly 0.001 and is the smallest
// value of the scan, found next to the value worked out for the profile
// arithmetic of the profile (the search tolerates a few units in the last place).
double a3_with_f_min_at_threshold() {
    double a3 = 0.3179920993733848;
    for (int k = 0; k < 200; ++k) a3 = next_down(a3);
    for (int k = 0; k < 400; ++k, a3 = next_up(a3)) {
        const std::vector<double> p = {1.0, a3};
        if (profile_f(p, 0.999) == 0.001 && beak_scan(p).f_min == 0.001) return a3;
    }
    return kNaN;
}

TEST(ValidateRhoGrid, FMinExactlyAtThresholdPasses) {
    const double a3 = a3_with_f_min_at_threshold();
    ASSERT_FALSE(std::isnan(a3)) << "no a3 gives f(0.999) = 0.001 exactly";
    const vpm::rho_z_grid_t two = make_grid({-1.0, 1.0}, {0.0, 0.0}, {0.0, 0.0});
    expect_valid(validate(two, {1.0, a3}));
    // Mirror image: f(-0.999) = 0.001 at the first value of the scan.
    expect_valid(validate(two, {1.0, -a3}));

    // One step further the minimum drops below the threshold, and the
    // message renders it like the threshold itself.
    double worse = a3;
    while (profile_f({1.0, worse}, 0.999) >= 0.001) worse = next_up(worse);
    const validation_result up = validate(two, {1.0, worse});
    EXPECT_EQ(up.status, 4);
    EXPECT_EQ(up.msg, stored("Shape too close to beak singularity: f_min =  1.000E-03 < threshold =  "
                             "1.000E-03 at u =  0.999",
                             256));
    const validation_result down = validate(two, {1.0, -worse});
    EXPECT_EQ(down.status, 4);
    EXPECT_EQ(down.msg, stored("Shape too close to beak singularity: f_min =  1.000E-03 < threshold =  "
                               "1.000E-03 at u = -0.999",
                               256));
}

TEST(ValidateRhoGrid, EqualSmallestValuesTheFirstOneWins) {
    // A symmetric shape (cosine terms only) whose two minima sit at u = -0.5
    // and u = 0.5, both scan values exactly (250 * 0.002 and 750 * 0.002 round
    // to 0.5 and 1.5), so f(-0.5) and f(0.5) are bit-identical.  The first
    // one met, the smaller u, is reported.
    const std::vector<double> p = {1.0, 0.0, -0.643225, 0.0, -0.585462};
    ASSERT_TRUE(same_bits(profile_f(p, -0.5), profile_f(p, 0.5)));
    ASSERT_TRUE(same_bits(beak_scan(p).f_min, profile_f(p, 0.5)));
    const validation_result r = validate(make_grid({-1.0, 1.0}, {0.0, 0.0}, {0.0, 0.0}), p);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.msg, stored("Shape too close to beak singularity: f_min = -5.000E-02 < threshold =  "
                            "1.000E-03 at u = -0.500",
                            256));
}

TEST(ValidateRhoGrid, NaNProfileIsNeverTheMinimum) {
    const vpm::rho_z_grid_t two = make_grid({-1.0, 1.0}, {0.0, 0.0}, {0.0, 0.0});
    expect_valid(validate(two, {1.0, kNaN}));
    expect_valid(validate(two, {1.0, 0.0, kNaN}));
}

TEST(ValidateRhoGrid, SuccessResetsOutputs) {
    const vpm::rho_z_grid_t g = library_grid({1.5, 0.1, 0.2}, 51);
    bool valid = false;
    std::int32_t status = 42;
    message_text msg(100, '#');
    vpm::validate_rho_grid_s(g, std::vector<double>{1.5, 0.1, 0.2}, valid, status, msg.span());
    EXPECT_TRUE(valid);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(msg.all_blank());
    EXPECT_TRUE(msg.guards_intact());
}

TEST(ValidateRhoGrid, GridIsNeverChanged) {
    for (const std::vector<double> &p : {std::vector<double>{1.5, 0.1, 0.2}, std::vector<double>{1.0, 0.0, 0.9},
                                         std::vector<double>{1.0, 0.0, 0.749625}}) {
        const vpm::rho_z_grid_t g = library_grid(p, 21);
        vpm::rho_z_grid_t copy = g;
        validate(copy, p);
        ASSERT_EQ(copy.z.size(), g.z.size());
        EXPECT_EQ(std::memcmp(copy.z.data(), g.z.data(), g.z.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(copy.rho.data(), g.rho.data(), g.rho.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(copy.drho_dz.data(), g.drho_dz.data(), g.drho_dz.size() * sizeof(double)), 0);
        EXPECT_EQ(copy.n, g.n);
        EXPECT_TRUE(copy.initialized);
    }
}

TEST(ValidateRhoGrid, FormattedMessagesNeverWritePastShortTexts) {
    // What a text shorter than the rendering receives is left open; it must
    // stay within its length.
    for (std::size_t length : {0u, 1u, 10u, 62u}) {
        message_text msg(length);
        bool valid = true;
        std::int32_t status = -1;
        vpm::validate_rho_grid_s(one_interior(0.25, 0.0), kSphere, valid, status, msg.span());
        EXPECT_EQ(status, 1);
        EXPECT_FALSE(valid);
        EXPECT_TRUE(msg.guards_intact()) << length;
    }
    for (std::size_t length : {0u, 1u, 10u, 93u}) {
        message_text msg(length);
        bool valid = true;
        std::int32_t status = -1;
        vpm::validate_rho_grid_s(make_grid({-1.0, 1.0}, {0.0, 0.0}, {0.0, 0.0}), std::vector<double>{1.0, 0.0, 0.9},
                                 valid, status, msg.span());
        EXPECT_EQ(status, 4);
        EXPECT_FALSE(valid);
        EXPECT_TRUE(msg.guards_intact()) << length;
    }
}

TEST(ValidateRhoGrid, FormattedMessagesFitLongerTexts) {
    const validation_result r = validate(one_interior(0.25, 0.0), kSphere, 70);
    EXPECT_EQ(r.msg, stored("Invalid shape: rho <= 0 at z =   2.5000E-01, rho =   0.0000E+00", 70));
    const validation_result exact = validate(one_interior(0.25, 0.0), kSphere, 63);
    EXPECT_EQ(exact.msg, "Invalid shape: rho <= 0 at z =   2.5000E-01, rho =   0.0000E+00");
    const validation_result beak =
        validate(make_grid({-1.0, 1.0}, {0.0, 0.0}, {0.0, 0.0}), {1.0, 0.0, 0.9}, 94);
    EXPECT_EQ(beak.msg,
              "Shape too close to beak singularity: f_min = -2.000E-01 < threshold =  1.000E-03 at u =  0.000");
}

// ---------------------------------------------------------------------------
// Realistic shapes on the library's own grids
// ---------------------------------------------------------------------------

class ValidationOfShapes : public testing::TestWithParam<shape_case> {};

TEST_P(ValidationOfShapes, StatusAndMessage) {
    const shape_case &sc = GetParam();
    for (int n : {101, 201}) {
        SCOPED_TRACE(n);
        const validation_result r = validate(library_grid(sc.params, n), sc.params);
        if (sc.status == 0 || sc.status == 2) {  // status 2 is decided later, by the star-convexity check
            expect_valid(r);
        } else {
            EXPECT_FALSE(r.is_valid);
            EXPECT_EQ(r.status, sc.status);
            EXPECT_EQ(r.msg, stored(expected_failure_message(sc, n), 256));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RealisticShapes, ValidationOfShapes, testing::ValuesIn(realistic_shapes()), case_name);

}  // namespace
