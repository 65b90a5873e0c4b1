// compute_vorn_neck_s (the C entry vorn_compute_neck is covered in
// c_entries_grid_test.cpp).
#include "grid_test_support.hpp"

#include <optional>

namespace {

using namespace grid_test;

struct neck_result {
    double z_neck = 5.0;  // pre-filled: every output must be written
    double r_neck = 6.0;
    bool found = true;
};

neck_result run_neck(const std::vector<double> &params, std::optional<std::int32_t> n = std::nullopt) {
    neck_result r;
    vpm::compute_vorn_neck_s(params, r.z_neck, r.r_neck, r.found, n);
    return r;
}

void expect_no_neck(const neck_result &r) {
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(same_bits(r.z_neck, 0.0));
    EXPECT_TRUE(same_bits(r.r_neck, 0.0));
}

const std::vector<double> kTwoBulges = {2.0, 0.0, 0.6};  // a2 = 0.2, neck at z = 0

// ---------------------------------------------------------------------------
// Worked examples
// ---------------------------------------------------------------------------

TEST(NeckFinder, TwoEqualBulges) {
    // f(u) = 1 - u^2 - 0.2 cos(pi u / 2) - 0.6 cos(3 pi u / 2): f'(0) = 0,
    // f''(0) > 0, f(0) = 0.2, so r_neck = sqrt(0.2 / 2) = sqrt(0.1).
    for (const std::optional<std::int32_t> n : {std::optional<std::int32_t>{}, std::optional<std::int32_t>{7},
                                                std::optional<std::int32_t>{100}, std::optional<std::int32_t>{101},
                                                std::optional<std::int32_t>{4000}}) {
        SCOPED_TRACE(n.value_or(-1));
        const neck_result r = run_neck(kTwoBulges, n);
        EXPECT_TRUE(r.found);
        EXPECT_NEAR(r.z_neck, 0.0, 1e-12);
        EXPECT_NEAR(r.r_neck, std::sqrt(0.1), 1e-12);
    }
    // With an odd grid the middle point is z = 0 exactly and the refinement
    // keeps u = 0.
    const neck_result r = run_neck(kTwoBulges);
    EXPECT_EQ(r.z_neck, 0.0);
}

TEST(NeckFinder, UnitSphereHasNoNeck) {
    expect_no_neck(run_neck({1.0}));
    expect_no_neck(run_neck({1.0}, 4000));
}

TEST(NeckFinder, SingleBulgeShapesHaveNoNeck) {
    for (const std::vector<double> &p : {std::vector<double>{2.0}, std::vector<double>{1.5, 0.2},
                                         std::vector<double>{2.0, 0.1, 0.1}}) {
        expect_no_neck(run_neck(p));
    }
}

TEST(NeckFinder, UnusableVectorsGiveNoNeck) {
    expect_no_neck(run_neck({}));
    expect_no_neck(run_neck({0.0, 0.0, 0.6}));
    expect_no_neck(run_neck({1e-10, 0.0, 0.6}));
    expect_no_neck(run_neck({-2.0, 0.0, 0.6}));
    // A NaN elongation passes the builder, but every rho is 0: no maximum.
    expect_no_neck(run_neck({kNaN, 0.0, 0.6}));
}

TEST(NeckFinder, TinyElongationIsSearched) {
    // c = 2e-10 passes the builder; the profile in u does not depend on c.
    const neck_result r = run_neck({2e-10, 0.0, 0.6});
    EXPECT_TRUE(r.found);
    EXPECT_NEAR(r.z_neck, 0.0, 1e-20);
    EXPECT_NEAR(r.r_neck, std::sqrt(0.2 / 2e-10), 1e-12 * std::sqrt(0.2 / 2e-10));
}

// ---------------------------------------------------------------------------
// Grid size, observed through the refinement window
// ---------------------------------------------------------------------------

// (1, 0, 0.9) has two fragments separated by a stretch where f < 0 (rho = 0).
// The grid estimate is the first point of that stretch; there f' < 0 and
// f'' > 0, so every Newton step points further into the stretch and is
// clipped to the window's upper edge u0 + 2/(n - 1).  The result therefore
// shows the grid size actually used; r_neck is 0 since f < 0 there.
double expected_split_neck(int n) {
    const std::vector<double> p = {1.0, 0.0, 0.9};
    const vpm::rho_z_grid_t g = library_grid(p, n);
    int j = 1;
    while (j < n - 1 && g.rho[j] != 0.0) ++j;
    EXPECT_LT(j, n - 1);
    const double u0 = g.z[j] / 1.0;
    return std::min(u0 + 2.0 / static_cast<double>(n - 1), 1.0);
}

TEST(NeckFinder, GridSizeFromTheRefinementWindow) {
    const std::vector<double> p = {1.0, 0.0, 0.9};
    struct row {
        std::optional<std::int32_t> given;
        int used;
    };
    const row rows[] = {{std::nullopt, 1001}, {7, 101}, {100, 101}, {101, 101}, {-5, 101},
                        {102, 102},           {4000, 4000}};
    for (const row &rw : rows) {
        SCOPED_TRACE(rw.used);
        const neck_result r = run_neck(p, rw.given);
        EXPECT_TRUE(r.found);
        EXPECT_DOUBLE_EQ(r.z_neck, expected_split_neck(rw.used));
        EXPECT_EQ(r.r_neck, 0.0);
    }
    // The three sizes give clearly different answers (about -0.146, -0.12, -0.1488).
    EXPECT_NEAR(expected_split_neck(1001), -0.146, 1e-9);
    EXPECT_NEAR(expected_split_neck(101), -0.12, 1e-9);
    EXPECT_GT(std::abs(expected_split_neck(4000) - expected_split_neck(1001)), 1e-3);
}

TEST(NeckFinder, VanishingProfileGivesZeroRadius) {
    const neck_result r = run_neck({1.0, 0.0, 0.9});
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.r_neck, 0.0);
    EXPECT_FALSE(std::signbit(r.r_neck));
}

// ---------------------------------------------------------------------------
// Mathematics of the refined neck
// ---------------------------------------------------------------------------

// At a found neck with f > 0: f'(u) = 0, f''(u) > 0, r_neck = rho(z_neck),
// and rho is larger a little to either side.
void expect_true_neck(const std::vector<double> &p, const neck_result &r) {
    ASSERT_TRUE(r.found);
    const double c = p[0];
    const double z_com = vpm::compute_vorn_z_shift_f(p);
    const double u = (r.z_neck - z_com) / c;
    double f = 0, fp = 0, fpp = 0;
    vpm::compute_vorn_f_and_derivatives_s(p, u, f, &fp, &fpp);
    ASSERT_GT(f, 0.0);
    EXPECT_NEAR(fp, 0.0, 1e-10);
    EXPECT_GT(fpp, 0.0);
    EXPECT_NEAR(r.r_neck, std::sqrt(f / c), 1e-12);
    double rho = 0;
    vpm::compute_rho_at_z_s(p, r.z_neck, z_com, rho);
    EXPECT_NEAR(rho, r.r_neck, 1e-12);
    for (double dz : {-0.05, -0.01, 0.01, 0.05}) {
        double side = 0;
        vpm::compute_rho_at_z_s(p, r.z_neck + dz, z_com, side);
        EXPECT_GT(side, r.r_neck) << dz;
    }
}

TEST(NeckFinder, AsymmetricNeck) {
    const std::vector<double> p = {2.0, 0.1, 0.6};
    const neck_result r = run_neck(p);
    expect_true_neck(p, r);
    // The refined neck does not depend on the grid (Newton converges inside
    // the window for each size).
    for (std::int32_t n : {101, 4000}) {
        const neck_result other = run_neck(p, n);
        EXPECT_NEAR(other.z_neck, r.z_neck, 1e-12);
        EXPECT_NEAR(other.r_neck, r.r_neck, 1e-12);
    }
    // z_neck refers to the shape with its centre of mass at z = 0.
    EXPECT_NE(vpm::compute_vorn_z_shift_f(p), 0.0);
}

TEST(NeckFinder, ShapesWithNecks) {
    for (const std::vector<double> &p :
         {std::vector<double>{2.5, 0.0, 0.4}, std::vector<double>{2.0, 0.2, 0.4}, std::vector<double>{2.3, 0.1, 0.4},
          std::vector<double>{1.6, -0.2, 0.4}, std::vector<double>{2.0, 0.2, 0.6, 0.0, 0.1},
          std::vector<double>{2.0, 0.0, 0.749}, std::vector<double>{2.5, 0.2, 0.6, 0.1}}) {
        SCOPED_TRACE(p[0]);
        expect_true_neck(p, run_neck(p));
    }
}

// Symmetric shapes of three bulges on grids whose points are exact mirror
// images (c = 1 and n - 1 a power of two, so dz = 2^-k): mirrored grid points
// carry bit-identical rho, which makes the tie rules observable.
bool mirror_exact(const std::vector<double> &p, int n) {
    const vpm::rho_z_grid_t g = library_grid(p, n);
    for (int i = 0; i < n; ++i) {
        if (g.z[i] != -g.z[n - 1 - i] || !same_bits(g.rho[i], g.rho[n - 1 - i])) return false;
    }
    return true;
}

TEST(NeckFinder, EqualMaximaTheEarlierOneWins) {
    // Outer bulges equally high (rho ~ 0.77), the middle one higher (~ 1.28):
    // the middle takes first place and the left bulge, met first, keeps second
    // place against the equally high right one.  The neck is the left one.
    const std::vector<double> p = {1.0, 0.0, -0.19, 0.0, -0.375, 0.0, -0.065};
    for (std::int32_t n : {257, 1025}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(mirror_exact(p, n));
        const neck_result r = run_neck(p, n);
        expect_true_neck(p, r);
        EXPECT_LT(r.z_neck, -0.3);
        EXPECT_NEAR(r.z_neck, -0.4420558054, 1e-9);
    }
}

TEST(NeckFinder, EqualMinimaTheFirstOneWins) {
    // Outer bulges equally high (~ 1.09), the middle one lower (~ 0.52): the
    // search runs between the outer two and meets two mirror-equal necks; the
    // one with the lower index, on the left, is taken.
    const std::vector<double> p = {1.0, 0.0, 0.666, 0.0, -0.147, 0.0, -0.04};
    for (std::int32_t n : {257, 1025}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(mirror_exact(p, n));
        const neck_result r = run_neck(p, n);
        expect_true_neck(p, r);
        EXPECT_LT(r.z_neck, 0.0);
        EXPECT_NEAR(r.z_neck, -0.0618976329, 1e-9);
    }
}

TEST(NeckFinder, MirrorImageMirrorsTheNeck) {
    // Flipping the odd coefficients mirrors the shape about its centre of mass.
    const neck_result a = run_neck({2.0, 0.15, 0.5, 0.05});
    const neck_result b = run_neck({2.0, -0.15, 0.5, -0.05});
    ASSERT_TRUE(a.found);
    ASSERT_TRUE(b.found);
    EXPECT_NEAR(a.z_neck, -b.z_neck, 1e-12);
    EXPECT_NEAR(a.r_neck, b.r_neck, 1e-12);
}

}  // namespace
