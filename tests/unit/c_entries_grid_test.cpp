// The C entries of the grid-based analysis: vorn_compute_shape,
// vorn_compute_neck and vorn_compute_radius_grid, with
// the shared frame: zeroing, count checks, messages byte for byte,
// nothing written past counts or past the terminator.
#include "grid_test_support.hpp"

namespace {

using namespace grid_test;

// ---------------------------------------------------------------------------
// The unit sphere through all seven entries
// ---------------------------------------------------------------------------

TEST(CEntriesUnitSphere, EveryEntryAgrees) {
    const double p[] = {1.0};
    EXPECT_EQ(vorn_a2(p, 1), 0.0);
    EXPECT_EQ(vorn_z_shift(p, 1), 0.0);

    double z[3], rho[3], d[3];
    c_message msg(32);
    EXPECT_EQ(vorn_compute_rho_profile(p, 1, 3, z, rho, d, msg.capacity(), msg.data()), 0);
    EXPECT_EQ(z[0], -1.0);
    EXPECT_EQ(z[1], 0.0);
    EXPECT_EQ(z[2], 1.0);
    EXPECT_EQ(rho[0], 0.0);
    EXPECT_EQ(rho[1], 1.0);
    EXPECT_EQ(rho[2], 0.0);
    for (double v : d) EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(msg.holds(""));

    const double thetas[] = {0.0, 0.3, kPi / 2, 2.0, kPi};
    double r[5], dr[5];
    EXPECT_EQ(vorn_compute_radius_and_derivative_at_thetas(p, 1, thetas, 5, r, dr, 0.0), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(r[i], 1.0, 1e-12) << i;
        EXPECT_NEAR(dr[i], 0.0, 1e-9) << i;
    }

    double zs = 7, r0 = 7, rpi = 7;
    c_message shape_msg(32);
    EXPECT_EQ(vorn_compute_shape(p, 1, 101, &zs, &r0, &rpi, shape_msg.capacity(), shape_msg.data()), 0);
    EXPECT_EQ(zs, 0.0);
    EXPECT_EQ(r0, 1.0);
    EXPECT_EQ(rpi, 1.0);
    EXPECT_TRUE(shape_msg.holds(""));

    double zn = 7, rn = 7;
    int found = 7;
    EXPECT_EQ(vorn_compute_neck(p, 1, &zn, &rn, &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(zn, 0.0);
    EXPECT_EQ(rn, 0.0);

    double radii[7];
    double zg = 7;
    c_message grid_msg(32);
    EXPECT_EQ(vorn_compute_radius_grid(p, 1, 7, radii, &zg, grid_msg.capacity(), grid_msg.data()), 0);
    EXPECT_EQ(zg, 0.0);
    EXPECT_EQ(radii[0], 1.0);
    EXPECT_EQ(radii[6], 1.0);
    for (int i = 1; i < 6; ++i) EXPECT_NEAR(radii[i], 1.0, 1e-12) << i;
    EXPECT_TRUE(grid_msg.holds(""));
}

// A shape an entry rejects: the count it is analysed on, the status and the
// message that come back.
struct failure_row {
    std::vector<double> params;
    int n;
    int status;
    std::string text;
};

// `rows`, then the failures past the parameter check that every grid-based
// entry reports alike: no positive rho, not star-convex, a beak.
std::vector<failure_row> plus_shape_failures(std::vector<failure_row> rows) {
    rows.push_back({{1.0, 0.0, 0.9}, 5, 1, "Invalid shape: rho <= 0 at z =   0.0000E+00, rho =   0.0000E+00"});
    rows.push_back({{2.0, 0.0, 0.749}, 101, 2, kNotStarConvex});
    rows.push_back({{1.0, 0.0, 0.749625}, 101, 4,
                    "Shape too close to beak singularity: f_min =  5.000E-04 < threshold =  1.000E-03 at u =  0.000"});
    return rows;
}

// ---------------------------------------------------------------------------
// vorn_compute_shape
// ---------------------------------------------------------------------------

struct c_shape_result {
    int status = -99;
    double z_shift = 7.0, r0 = 7.0, rpi = 7.0;  // pre-filled: must become 0 on failure
};

c_shape_result c_shape(const double *params, int n_params, int n_rho_grid, c_message &msg) {
    c_shape_result r;
    r.status = vorn_compute_shape(params, n_params, n_rho_grid, &r.z_shift, &r.r0, &r.rpi, msg.capacity(),
                                  msg.data());
    return r;
}

c_shape_result c_shape(const std::vector<double> &p, int n_rho_grid, c_message &msg) {
    return c_shape(p.data(), static_cast<int>(p.size()), n_rho_grid, msg);
}

void expect_zero_shape(const c_shape_result &r, int status) {
    EXPECT_EQ(r.status, status);
    EXPECT_TRUE(same_bits(r.z_shift, 0.0));
    EXPECT_TRUE(same_bits(r.r0, 0.0));
    EXPECT_TRUE(same_bits(r.rpi, 0.0));
}

TEST(CComputeShape, GridCountBelowTwo) {
    for (int n : {1, 0, -1, -100000}) {
        SCOPED_TRACE(n);
        c_message msg(64);
        // The parameter vector is not read: a null pointer with a positive count.
        const c_shape_result r = c_shape(nullptr, 3, n, msg);
        expect_zero_shape(r, 5);
        EXPECT_TRUE(msg.holds(kNRhoGrid));
    }
}

TEST(CComputeShape, Status5MessageCut) {
    struct row {
        int capacity;
        const char *text;
    };
    const row rows[] = {
        {11, "n_rho_grid"}, {1, ""}, {2, "n"}, {23, "n_rho_grid must be >= "},  // a cut may end in a blank
        {24, "n_rho_grid must be >= 2"}, {25, "n_rho_grid must be >= 2"}, {257, "n_rho_grid must be >= 2"},
    };
    const std::vector<double> p = {1.0};
    for (const row &rw : rows) {
        SCOPED_TRACE(rw.capacity);
        c_message msg(rw.capacity);
        expect_zero_shape(c_shape(p, 1, msg), 5);
        EXPECT_TRUE(msg.holds(rw.text));
    }
}

TEST(CComputeShape, NoMessageBuffer) {
    double z = 7, r0 = 7, rpi = 7;
    EXPECT_EQ(vorn_compute_shape(nullptr, 0, 1, &z, &r0, &rpi, 0, nullptr), 5);
    EXPECT_EQ(vorn_compute_shape(nullptr, 0, 101, &z, &r0, &rpi, 0, nullptr), 3);
    EXPECT_EQ(vorn_compute_shape(nullptr, 0, 101, &z, &r0, &rpi, -4, nullptr), 3);
    EXPECT_EQ(z, 0.0);
    const double p[] = {1.0};
    EXPECT_EQ(vorn_compute_shape(p, 1, 101, &z, &r0, &rpi, 0, nullptr), 0);
    EXPECT_EQ(r0, 1.0);
    // A non-positive length leaves the buffer alone.
    c_message msg(16);
    EXPECT_EQ(vorn_compute_shape(p, 1, 1, &z, &r0, &rpi, 0, msg.data()), 5);
    EXPECT_EQ(vorn_compute_shape(p, 1, 1, &z, &r0, &rpi, -1, msg.data()), 5);
    EXPECT_TRUE(msg.untouched());
}

TEST(CComputeShape, EmptyParameterVector) {
    for (int n_params : {0, -1}) {
        c_message msg(257);
        expect_zero_shape(c_shape(nullptr, n_params, 101, msg), 3);
        EXPECT_TRUE(msg.holds(kEmptyParams));
    }
}

TEST(CComputeShape, FailuresOfTheCore) {
    const std::vector<failure_row> rows = plus_shape_failures({
        {{0.0, 0.1}, 101, 3, "Elongation c must be positive, got:   0.0000E+00"},
        {{-2.0}, 101, 3, "Elongation c must be positive, got:  -2.0000E+00"},
        {{1e-10}, 101, 3, "Elongation c must be positive, got:   1.0000E-10"},
    });
    for (const failure_row &rw : rows) {
        SCOPED_TRACE(rw.text);
        for (int capacity : {257, 100, 40, 37, 1}) {
            c_message msg(capacity);
            expect_zero_shape(c_shape(rw.params, rw.n, msg), rw.status);
            EXPECT_TRUE(msg.holds(c_rule(rw.text, capacity))) << capacity;
        }
    }
    // Cut after 36 characters: the text ends in the blank after "got:".
    c_message msg(37);
    c_shape({0.0}, 101, msg);
    EXPECT_TRUE(msg.holds("Elongation c must be positive, got: "));
}

TEST(CComputeShape, UnitSphere) {
    c_message msg(32);
    const c_shape_result r = c_shape({1.0}, 101, msg);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(same_bits(r.z_shift, 0.0));
    EXPECT_EQ(r.r0, 1.0);
    EXPECT_EQ(r.rpi, 1.0);
    EXPECT_TRUE(msg.holds(""));
}

TEST(CComputeShape, TwoGridPointsAreAccepted) {
    const std::vector<double> p = {1.5, 0.1, 0.2};
    c_message msg(64);
    const c_shape_result r = c_shape(p, 2, msg);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(same_bits(r.z_shift, vpm::compute_vorn_z_shift_f(p) + 0.0));
    EXPECT_TRUE(msg.holds(""));
    // ... a non-star-convex shape too, but not a beak.
    EXPECT_EQ(c_shape({2.0, 0.0, 0.749}, 2, msg).status, 0);
    c_message beak(128);
    EXPECT_EQ(c_shape({1.0, 0.0, 0.749625}, 2, beak).status, 4);
}

class CShapeOfShapes : public testing::TestWithParam<shape_case> {};

TEST_P(CShapeOfShapes, MatchesTheCoreBitForBit) {
    const shape_case &sc = GetParam();
    for (int n : {101, 201}) {
        double z = 0, r0 = 0, rpi = 0;
        bool convex = false;
        std::int32_t status = -1;
        message_text core_msg(256);
        vpm::compute_vorn_shape_s(sc.params, n, z, r0, rpi, convex, core_msg.span(), status);

        c_message msg(257);
        const c_shape_result r = c_shape(sc.params, n, msg);
        EXPECT_EQ(r.status, sc.status);
        EXPECT_EQ(r.status, status);
        EXPECT_TRUE(same_bits(r.z_shift, z));
        EXPECT_TRUE(same_bits(r.r0, r0));
        EXPECT_TRUE(same_bits(r.rpi, rpi));
        EXPECT_TRUE(msg.holds(sc.status == 0 ? std::string() : expected_failure_message(sc, n)));
        if (sc.status != 0) expect_zero_shape(r, sc.status);
    }
}

INSTANTIATE_TEST_SUITE_P(RealisticShapes, CShapeOfShapes, testing::ValuesIn(realistic_shapes()), case_name);

// ---------------------------------------------------------------------------
// vorn_compute_neck
// ---------------------------------------------------------------------------

struct c_neck_result {
    int status = -99;
    double z = 7.0, r = 7.0;
    int found = 7;
};

c_neck_result c_neck(const double *params, int n_params) {
    c_neck_result res;
    res.status = vorn_compute_neck(params, n_params, &res.z, &res.r, &res.found);
    return res;
}
c_neck_result c_neck(const std::vector<double> &p) { return c_neck(p.data(), static_cast<int>(p.size())); }

void expect_zero_neck(const c_neck_result &res, int status) {
    EXPECT_EQ(res.status, status);
    EXPECT_TRUE(same_bits(res.z, 0.0));
    EXPECT_TRUE(same_bits(res.r, 0.0));
    EXPECT_EQ(res.found, 0);
}

TEST(CComputeNeck, EmptyVectorIsStatus3) {
    expect_zero_neck(c_neck(nullptr, 0), 3);
    expect_zero_neck(c_neck(nullptr, -5), 3);
}

TEST(CComputeNeck, ElongationCheck) {
    expect_zero_neck(c_neck({1e-10, 0.0, 0.6}), 3);
    expect_zero_neck(c_neck({0.0, 0.0, 0.6}), 3);
    expect_zero_neck(c_neck({-1.0}), 3);
    const c_neck_result ok = c_neck({2e-10, 0.0, 0.6});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.found, 1);
    // A NaN elongation is not caught; the search finds nothing.
    expect_zero_neck(c_neck({kNaN, 0.0, 0.6}), 0);
}

TEST(CComputeNeck, TwoBulges) {
    const c_neck_result res = c_neck({2.0, 0.0, 0.6});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.found, 1);
    EXPECT_NEAR(res.z, 0.0, 1e-12);
    EXPECT_NEAR(res.r, std::sqrt(0.1), 1e-12);
}

TEST(CComputeNeck, NoNeckIsStatus0) {
    expect_zero_neck(c_neck({1.0}), 0);
    expect_zero_neck(c_neck({2.0, 0.1, 0.1}), 0);
}

TEST(CComputeNeck, MatchesTheCoreWithTheDefaultGrid) {
    for (const std::vector<double> &p :
         {std::vector<double>{2.0, 0.1, 0.6}, std::vector<double>{1.0, 0.0, 0.9}, std::vector<double>{2.5, 0.2, 0.6, 0.1},
          std::vector<double>{2.0, 0.2, 0.4}, std::vector<double>{1.0}}) {
        double z = 0, r = 0;
        bool found = false;
        vpm::compute_vorn_neck_s(p, z, r, found);
        const c_neck_result res = c_neck(p);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.found, found ? 1 : 0);
        EXPECT_TRUE(same_bits(res.z, z));
        EXPECT_TRUE(same_bits(res.r, r));
    }
}

// ---------------------------------------------------------------------------
// vorn_compute_radius_grid
// ---------------------------------------------------------------------------

struct c_grid_result {
    int status = -99;
    double z_shift = 7.0;
};

c_grid_result c_grid(const double *params, int n_params, int n_grid, double *r, c_message &msg) {
    c_grid_result res;
    res.status = vorn_compute_radius_grid(params, n_params, n_grid, r, &res.z_shift, msg.capacity(), msg.data());
    return res;
}

TEST(CComputeRadiusGrid, OneAngleIsStatus5) {
    std::vector<double> r = sentinel_doubles(1);
    c_message msg(64);
    const c_grid_result res = c_grid(nullptr, 4, 1, r.data(), msg);  // params not read
    EXPECT_EQ(res.status, 5);
    EXPECT_TRUE(same_bits(res.z_shift, 0.0));
    EXPECT_TRUE(same_bits(r[0], 0.0));
    for (std::size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i], kSentinelDouble) << i;
    EXPECT_TRUE(msg.holds(kNGrid));
    EXPECT_EQ(kNGrid.size(), 19u);
}

TEST(CComputeRadiusGrid, NoAngleTouchesNoRadius) {
    for (int n : {0, -1, -50}) {
        c_message msg(20);
        std::vector<double> r = sentinel_doubles(0);
        const c_grid_result res = c_grid(nullptr, 2, n, r.data(), msg);
        EXPECT_EQ(res.status, 5);
        EXPECT_TRUE(same_bits(res.z_shift, 0.0));
        for (double v : r) EXPECT_EQ(v, kSentinelDouble);
        EXPECT_TRUE(msg.holds(kNGrid));
        // A null radius array is fine when there are no radii.
        c_message msg2(20);
        EXPECT_EQ(c_grid(nullptr, 0, n, nullptr, msg2).status, 5);
    }
}

TEST(CComputeRadiusGrid, Status5MessageCut) {
    for (int capacity : {1, 7, 19, 20, 21, 257}) {
        c_message msg(capacity);
        double r = 3;
        EXPECT_EQ(c_grid(nullptr, 0, 1, &r, msg).status, 5);
        EXPECT_TRUE(msg.holds(c_rule(kNGrid, capacity))) << capacity;
    }
    double r = 3, z = 3;
    EXPECT_EQ(vorn_compute_radius_grid(nullptr, 0, 1, &r, &z, 0, nullptr), 5);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(z, 0.0);
}

TEST(CComputeRadiusGrid, EmptyParameterVector) {
    std::vector<double> r = sentinel_doubles(9);
    c_message msg(100);
    const c_grid_result res = c_grid(nullptr, 0, 9, r.data(), msg);
    EXPECT_EQ(res.status, 3);
    EXPECT_TRUE(same_bits(res.z_shift, 0.0));
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(same_bits(r[i], 0.0)) << i;
    for (std::size_t i = 9; i < r.size(); ++i) EXPECT_EQ(r[i], kSentinelDouble) << i;
    EXPECT_TRUE(msg.holds(kEmptyParams));
}

TEST(CComputeRadiusGrid, FailuresOfThePipeline) {
    const std::vector<failure_row> rows = plus_shape_failures({
        {{0.0}, 11, 3, "Elongation c must be positive, got:   0.0000E+00"},
    });
    for (const failure_row &rw : rows) {
        SCOPED_TRACE(rw.text);
        for (int capacity : {257, 52, 51, 10, 1}) {
            std::vector<double> r = sentinel_doubles(static_cast<std::size_t>(rw.n));
            c_message msg(capacity);
            const c_grid_result res =
                c_grid(rw.params.data(), static_cast<int>(rw.params.size()), rw.n, r.data(), msg);
            EXPECT_EQ(res.status, rw.status);
            EXPECT_TRUE(same_bits(res.z_shift, 0.0));
            for (int i = 0; i < rw.n; ++i) EXPECT_TRUE(same_bits(r[i], 0.0)) << i;
            for (std::size_t i = static_cast<std::size_t>(rw.n); i < r.size(); ++i) {
                EXPECT_EQ(r[i], kSentinelDouble) << i;
            }
            EXPECT_TRUE(msg.holds(c_rule(rw.text, capacity))) << capacity;
        }
    }
}

TEST(CComputeRadiusGrid, UnitSphere) {
    std::vector<double> r = sentinel_doubles(5);
    c_message msg(16);
    const double p[] = {1.0};
    const c_grid_result res = c_grid(p, 1, 5, r.data(), msg);
    EXPECT_EQ(res.status, 0);
    EXPECT_TRUE(same_bits(res.z_shift, 0.0));
    EXPECT_EQ(r[0], 1.0);
    EXPECT_EQ(r[4], 1.0);
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(r[i], 1.0, 1e-12) << i;
    for (std::size_t i = 5; i < r.size(); ++i) EXPECT_EQ(r[i], kSentinelDouble);
    EXPECT_TRUE(msg.holds(""));
}

TEST(CComputeRadiusGrid, TwoAnglesGiveTheTips) {
    const std::vector<double> p = {1.5, 0.1, 0.2};
    std::vector<double> r = sentinel_doubles(2);
    c_message msg(8);
    const c_grid_result res = c_grid(p.data(), 3, 2, r.data(), msg);
    EXPECT_EQ(res.status, 0);
    EXPECT_TRUE(same_bits(res.z_shift, vpm::compute_vorn_z_shift_f(p) + 0.0));
    EXPECT_TRUE(same_bits(r[0], res.z_shift + 1.5));
    EXPECT_TRUE(same_bits(r[1], std::abs(res.z_shift - 1.5)));
    EXPECT_TRUE(msg.holds(""));
}

TEST(CComputeRadiusGrid, FewAnglesMeanFewZPointsWithNoFloor) {
    // The C entry samples the profile at n_grid z points.  (2, 0, 0.749) is
    // rejected on 101 points, but with 2 points the check sees no interior
    // point, and with 3 points only the middle one, whose measure
    // -rho(0) ~ -0.026 does not depend on the shift.
    const std::vector<double> p = {2.0, 0.0, 0.749};
    {
        std::vector<double> r = sentinel_doubles(2);
        c_message msg(64);
        const c_grid_result res = c_grid(p.data(), 3, 2, r.data(), msg);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.z_shift, 0.0);
        EXPECT_EQ(r[0], 2.0);
        EXPECT_EQ(r[1], 2.0);
        EXPECT_TRUE(msg.holds(""));
    }
    {
        // Three points: all measures tie, the search closes on 2c and, since
        // -0.026 > -0.1, that shift is reported; the shape then lies beyond the origin.
        std::vector<double> r = sentinel_doubles(3);
        c_message msg(64);
        const c_grid_result res = c_grid(p.data(), 3, 3, r.data(), msg);
        EXPECT_EQ(res.status, 0);
        EXPECT_GE(res.z_shift, 4.0 - 5e-7);
        EXPECT_LE(res.z_shift, 4.0);
        EXPECT_TRUE(same_bits(r[0], res.z_shift + 2.0));
        EXPECT_TRUE(same_bits(r[2], std::abs(res.z_shift - 2.0)));
        EXPECT_TRUE(msg.holds(""));

        std::vector<double> core(3, 0.0);
        double z = 0;
        bool convex = false;
        std::int32_t status = -1;
        message_text core_msg(256);
        vpm::compute_vorn_radius_grid_s(p, 3, core, z, convex, core_msg.span(), std::nullopt, &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(same_bits(z, res.z_shift));
        EXPECT_EQ(std::memcmp(core.data(), r.data(), 3 * sizeof(double)), 0);
    }
    {
        std::vector<double> r = sentinel_doubles(101);
        c_message msg(64);
        EXPECT_EQ(c_grid(p.data(), 3, 101, r.data(), msg).status, 2);
        EXPECT_TRUE(msg.holds(kNotStarConvex));
    }
}

class CRadiusGridOfShapes : public testing::TestWithParam<shape_case> {};

TEST_P(CRadiusGridOfShapes, MatchesTheCoreBitForBit) {
    const shape_case &sc = GetParam();
    for (int n : {61, 101}) {
        SCOPED_TRACE(n);
        std::vector<double> core(static_cast<std::size_t>(n), 0.0);
        double z = 0;
        bool convex = false;
        std::int32_t status = -1;
        message_text core_msg(256);
        vpm::compute_vorn_radius_grid_s(sc.params, n, core, z, convex, core_msg.span(), std::nullopt, &status);

        std::vector<double> r = sentinel_doubles(static_cast<std::size_t>(n));
        c_message msg(257);
        const c_grid_result res = c_grid(sc.params.data(), static_cast<int>(sc.params.size()), n, r.data(), msg);
        EXPECT_EQ(res.status, sc.status);
        EXPECT_EQ(res.status, status);
        EXPECT_TRUE(same_bits(res.z_shift, z));
        EXPECT_EQ(std::memcmp(core.data(), r.data(), static_cast<std::size_t>(n) * sizeof(double)), 0);
        for (std::size_t i = static_cast<std::size_t>(n); i < r.size(); ++i) EXPECT_EQ(r[i], kSentinelDouble);
        EXPECT_TRUE(msg.holds(sc.status == 0 ? std::string() : expected_failure_message(sc, n)));
        if (sc.status == 0) {
            EXPECT_TRUE(same_bits(r[0], res.z_shift + sc.params[0]));
            EXPECT_TRUE(same_bits(r[n - 1], std::abs(res.z_shift - sc.params[0])));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RealisticShapes, CRadiusGridOfShapes, testing::ValuesIn(realistic_shapes()), case_name);

}  // namespace
