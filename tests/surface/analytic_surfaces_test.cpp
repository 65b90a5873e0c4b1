// The analysis on analytic surfaces whose stationary points are known: the
// Müller-Brown potential, a 3-axis surface with one saddle, a fission-like
// profile with two humps, walls, a plateau, ties and a surface whose lowest
// point lies on the grid's edge.
#include "surface_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

using namespace surface_test;
using vorn_surface_mod::analyse_surface;
using vorn_surface_mod::analysis_options_t;
using vorn_surface_mod::analysis_t;
using vorn_surface_mod::exit_rule_t;
using vorn_surface_mod::stationary_point_t;

// K. Müller and L. D. Brown, Theor. Chim. Acta 53, 75 (1979):
//   V(x, y) = sum_k A_k exp(a_k (x - x_k)^2 + b_k (x - x_k)(y - y_k) + c_k (y - y_k)^2)
double muller_brown(const std::vector<double> &p)
{
    constexpr std::array<double, 4> A{-200, -100, -170, 15};
    constexpr std::array<double, 4> a{-1, -1, -6.5, 0.7};
    constexpr std::array<double, 4> b{0, 0, 11, 0.6};
    constexpr std::array<double, 4> c{-10, -10, -6.5, 0.7};
    constexpr std::array<double, 4> x0{1, 0, -0.5, -1};
    constexpr std::array<double, 4> y0{0, 0.5, 1.5, 1};
    double v = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
        const double dx = p[0] - x0[k];
        const double dy = p[1] - y0[k];
        v += A[k] * std::exp(a[k] * dx * dx + b[k] * dx * dy + c[k] * dy * dy);
    }
    return v;
}

// The stationary point of `f` nearest to a grid answer, by Newton on f.
void expect_at_stationary_point(const function_t &f, const stationary_point_t &p, double position_tolerance,
                                double energy_tolerance)
{
    ASSERT_TRUE(p.refined);
    const std::vector<double> exact = newton_stationary(f, p.point.coords);
    for (std::size_t a = 0; a < exact.size(); ++a) {
        EXPECT_NEAR(p.point.coords[a], exact[a], position_tolerance) << "axis " << a;
    }
    EXPECT_NEAR(p.point.energy, f(exact), energy_tolerance);
}

TEST(MullerBrown, ThreeMinimaAndTwoSaddlesRefinedToTheAnalyticPoints)
{
    const auto s = sample({{"x", -1.5, 1.2, 271}, {"y", -0.4, 2.0, 241}}, muller_brown);
    const analysis_t r = analyse_surface(s, {});
    ASSERT_EQ(r.minima.size(), 3U);
    ASSERT_EQ(r.saddles.size(), 2U);
    // The published minima (-0.558, 1.442), (0.623, 0.028), (-0.050, 0.467) and
    // saddles (-0.822, 0.624), (0.212, 0.293), in ascending energy.
    const std::array<std::array<double, 2>, 3> minima{{{-0.558, 1.442}, {0.623, 0.028}, {-0.050, 0.467}}};
    const std::array<std::array<double, 2>, 2> saddles{{{0.212, 0.293}, {-0.822, 0.624}}};
    for (std::size_t k = 0; k < 3; ++k) {
        expect_at_stationary_point(muller_brown, r.minima[k], 1e-3, 0.01);
        EXPECT_NEAR(r.minima[k].point.coords[0], minima[k][0], 2e-3);
        EXPECT_NEAR(r.minima[k].point.coords[1], minima[k][1], 2e-3);
        EXPECT_GT(r.minima[k].hessian_eigenvalues.front(), 0.0);
    }
    for (std::size_t k = 0; k < 2; ++k) {
        expect_at_stationary_point(muller_brown, r.saddles[k], 1e-3, 0.01);
        EXPECT_NEAR(r.saddles[k].point.coords[0], saddles[k][0], 2e-3);
        EXPECT_NEAR(r.saddles[k].point.coords[1], saddles[k][1], 2e-3);
        ASSERT_EQ(r.saddles[k].hessian_eigenvalues.size(), 2U);
        EXPECT_LT(r.saddles[k].hessian_eigenvalues[0], 0.0);
        EXPECT_GT(r.saddles[k].hessian_eigenvalues[1], 0.0);
    }
    // The basin depths: the pass out of each minimum's basin less its energy.
    EXPECT_TRUE(std::isnan(r.minima[0].depth));
    EXPECT_NEAR(r.minima[1].depth, r.saddles[1].point.energy - r.minima[1].point.energy, 1e-9);
    EXPECT_NEAR(r.minima[2].depth, r.saddles[0].point.energy - r.minima[2].point.energy, 1e-9);
    // The lower saddle joins the two upper minima, the higher one the ground state to them.
    EXPECT_EQ(std::min(r.saddles[0].joins[0], r.saddles[0].joins[1]), 1);
    EXPECT_EQ(std::max(r.saddles[0].joins[0], r.saddles[0].joins[1]), 2);
}

TEST(MullerBrown, NegativeDirectionIsTheHessiansLowestEigenvector)
{
    const auto s = sample({{"x", -1.5, 1.2, 271}, {"y", -0.4, 2.0, 241}}, muller_brown);
    const analysis_t r = analyse_surface(s, {});
    for (const auto &saddle : r.saddles) {
        std::vector<double> g;
        std::vector<double> h;
        derivatives(muller_brown, newton_stationary(muller_brown, saddle.point.coords), 1e-5, g, h);
        const auto &v = saddle.negative_direction;
        ASSERT_EQ(v.size(), 2U);
        // H v = lambda v with lambda < 0.
        const double hv0 = h[0] * v[0] + h[1] * v[1];
        const double hv1 = h[2] * v[0] + h[3] * v[1];
        const double lambda = v[0] * hv0 + v[1] * hv1;
        EXPECT_LT(lambda, 0.0);
        EXPECT_NEAR(std::hypot(hv0 - lambda * v[0], hv1 - lambda * v[1]) / std::abs(lambda), 0.0, 0.05);
    }
}

// A double well along x coupled to y and z: minima near x = -1 and 1 (the
// tilt makes the left one lower), one saddle between them off the origin.
double coupled_double_well(const std::vector<double> &p)
{
    const double x = p[0];
    const double y = p[1];
    const double z = p[2];
    return (x * x - 1) * (x * x - 1) + 0.3 * x + 2 * (y - 0.4 * x) * (y - 0.4 * x) + 3 * z * z + x * y * z;
}

TEST(ThreeAxisSurface, KnownSaddleAndItsNegativeDirection)
{
    const auto s = sample({{"x", -1.8, 1.8, 73}, {"y", -1.2, 1.2, 49}, {"z", -1.0, 1.0, 41}}, coupled_double_well);
    const analysis_t r = analyse_surface(s, {});
    ASSERT_EQ(r.minima.size(), 2U);
    ASSERT_EQ(r.saddles.size(), 1U);
    expect_at_stationary_point(coupled_double_well, r.saddles[0], 2e-3, 1e-3);
    for (const auto &m : r.minima) {
        expect_at_stationary_point(coupled_double_well, m, 2e-3, 1e-3);
    }
    EXPECT_LT(r.minima[0].point.coords[0], 0.0);  // the tilt lowers the left well
    const auto &e = r.saddles[0].hessian_eigenvalues;
    ASSERT_EQ(e.size(), 3U);
    EXPECT_LT(e[0], 0.0);
    EXPECT_GT(e[1], 0.0);
    // The negative direction runs along the double well's axis.
    EXPECT_GT(std::abs(r.saddles[0].negative_direction[0]), 0.9);
    // The least-energy path to the far edge in x crosses the saddle.
    analysis_options_t o;
    o.exit = exit_rule_t::far_edge;
    const analysis_t p = analyse_surface(s, o);
    ASSERT_EQ(p.barriers.size(), 1U);
    EXPECT_EQ(p.barriers[0].name, "barrier");
    EXPECT_NEAR(p.barriers[0].height, r.saddles[0].point.energy - r.minima[0].point.energy, 1e-9);
}

// A fission-like profile along x: ground state near 0, inner hump near 1,
// second minimum near 2, outer hump near 3, falling towards the exit; a
// harmonic valley across it in y.
double two_humps(const std::vector<double> &p)
{
    const double x = p[0];
    const double s = std::sin(M_PI * x / 2);
    return (6 - x) * s * s + 0.5 * x + 2 * p[1] * p[1];
}

TEST(TwoHumpSurface, InnerAndOuterBarrierAndTheSecondMinimum)
{
    const auto s = sample({{"x", -0.8, 3.6, 89}, {"y", -1, 1, 41}}, two_humps);
    analysis_options_t o;
    o.exit = exit_rule_t::far_edge;
    const analysis_t r = analyse_surface(s, o);
    ASSERT_EQ(r.minima.size(), 2U);
    ASSERT_EQ(r.barriers.size(), 3U);
    EXPECT_EQ(r.barriers[0].name, "inner");
    EXPECT_EQ(r.barriers[1].name, "second_minimum");
    EXPECT_EQ(r.barriers[2].name, "outer");
    auto along_x = [](const std::vector<double> &x) { return two_humps({x[0], 0.0}); };
    const double ground = along_x(newton_stationary(along_x, {0.1}));
    const std::array<double, 3> guesses{1.0, 2.0, 3.0};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::vector<double> exact = newton_stationary(along_x, {guesses[k]});
        EXPECT_NEAR(r.barriers[k].point.coords[0], exact[0], 1e-3) << r.barriers[k].name;
        EXPECT_NEAR(r.barriers[k].point.coords[1], 0.0, 1e-6) << r.barriers[k].name;
        EXPECT_NEAR(r.barriers[k].height, along_x(exact) - ground, 1e-3) << r.barriers[k].name;
    }
    // The path starts at the ground state and ends on the exit (the far edge in x).
    ASSERT_EQ(r.paths.size(), 1U);
    EXPECT_EQ(r.paths[0].points.front().node, r.minima[0].node.node);
    EXPECT_DOUBLE_EQ(r.paths[0].points.back().coords[0], 3.6);
    EXPECT_TRUE(r.exit_reached);
}

double symmetric_double_well(const std::vector<double> &p)
{
    return (p[0] * p[0] - 1) * (p[0] * p[0] - 1) + p[1] * p[1];
}

const std::vector<axis_t> well_axes{{"x", -2, 2, 41}, {"y", -1, 1, 21}};

TEST(Walls, PassesBesideAWallAreBoundaryPointsAndPathsGoAround)
{
    auto s = sample(well_axes, symmetric_double_well);
    // A wall across x = 0 with a gap at its top: the lowest pass lies in the gap, beside the wall.
    for (std::size_t j = 0; j < 16; ++j) {
        s.energy[20 * 21 + j] = std::numeric_limits<double>::quiet_NaN();
    }
    analysis_options_t o;
    o.exit = exit_rule_t::far_edge;
    const analysis_t r = analyse_surface(s, o);
    EXPECT_EQ(r.minima.size(), 2U);
    EXPECT_TRUE(r.saddles.empty());
    const bool wall_pass = std::any_of(r.boundary.begin(), r.boundary.end(),
                                       [](const auto &b) { return b.is_pass && !b.at_edge; });
    EXPECT_TRUE(wall_pass);
    ASSERT_EQ(r.paths.size(), 1U);
    for (const auto &p : r.paths[0].points) {
        EXPECT_FALSE(std::isnan(p.energy));
    }
    // Closing the gap cuts the exit off.
    for (std::size_t j = 16; j < 21; ++j) {
        s.energy[20 * 21 + j] = std::numeric_limits<double>::quiet_NaN();
    }
    const analysis_t closed = analyse_surface(s, o);
    EXPECT_FALSE(closed.exit_reached);
    EXPECT_TRUE(closed.paths.empty());
}

TEST(Plateau, FlatFloorIsOneUnrefinedMinimumWithoutSaddles)
{
    const auto s = sample(well_axes, [](const std::vector<double> &p) {
        return std::max(0.0, p[0] * p[0] + p[1] * p[1] - 0.25);
    });
    const analysis_t r = analyse_surface(s, {});
    ASSERT_EQ(r.minima.size(), 1U);
    EXPECT_TRUE(r.saddles.empty());
    EXPECT_EQ(r.minima[0].point.energy, 0.0);
    EXPECT_FALSE(r.minima[0].refined);
    // A flat everywhere surface: its lowest point is a corner, no stationary point.
    const auto flat = sample(well_axes, [](const std::vector<double> &) { return 1.0; });
    const analysis_t f = analyse_surface(flat, {});
    EXPECT_TRUE(f.minima.empty());
    EXPECT_TRUE(f.saddles.empty());
}

TEST(Ties, EqualWellsGiveBothMinimaAndTheirPassDeterministically)
{
    const auto s = sample(well_axes, symmetric_double_well);
    const analysis_t r = analyse_surface(s, {});
    ASSERT_EQ(r.minima.size(), 2U);
    ASSERT_EQ(r.saddles.size(), 1U);
    EXPECT_NEAR(r.minima[0].point.energy, r.minima[1].point.energy, 1e-12);
    EXPECT_LT(r.minima[0].node.node, r.minima[1].node.node);  // the tie goes to the lower node
    EXPECT_NEAR(r.saddles[0].point.coords[0], 0.0, 1e-12);
    EXPECT_NEAR(r.saddles[0].point.energy, 1.0, 1e-12);
    EXPECT_NEAR(r.minima[1].depth, 1.0 - r.minima[1].point.energy, 1e-9);
}

TEST(Edges, ALowestPointOnTheEdgeIsNeverAMinimum)
{
    const auto s = sample(well_axes, [](const std::vector<double> &p) { return p[0] + p[1] * p[1]; });
    const analysis_t r = analyse_surface(s, {});
    EXPECT_TRUE(r.minima.empty());
    ASSERT_EQ(r.boundary.size(), 1U);
    EXPECT_TRUE(r.boundary[0].at_edge);
    EXPECT_FALSE(r.boundary[0].is_pass);
    EXPECT_DOUBLE_EQ(r.boundary[0].point.coords[0], -2.0);
}

TEST(MinDepth, ShallowBasinsMergeIntoTheirNeighbours)
{
    // A dimple on the slope of a well, less than 0.5 deep.
    const auto s = sample(well_axes, [](const std::vector<double> &p) {
        return p[0] * p[0] + p[1] * p[1] - 1.0 * std::exp(-((p[0] - 1.2) * (p[0] - 1.2) + p[1] * p[1]) / 0.02);
    });
    EXPECT_EQ(analyse_surface(s, {}).minima.size(), 2U);
    analysis_options_t o;
    o.min_depth = 0.5;
    const analysis_t r = analyse_surface(s, o);
    EXPECT_EQ(r.minima.size(), 1U);
    EXPECT_TRUE(r.saddles.empty());
}

TEST(BadSurfaces, AreRefusedWithTheReason)
{
    struct case_t {
        const char *name;
        std::function<void(vorn_surface_mod::surface_t &)> spoil;
    };
    const std::vector<case_t> cases{
        {"energy count", [](auto &s) { s.energy.pop_back(); }},
        {"decreasing axis", [](auto &s) { std::swap(s.axis_values[0][0], s.axis_values[0][1]); }},
        {"duplicate name", [](auto &s) { s.axis_names[1] = s.axis_names[0]; }},
        {"infinite energy", [](auto &s) { s.energy[3] = std::numeric_limits<double>::infinity(); }},
        {"q20 count", [](auto &s) { s.q20.assign(3, 0.0); }},
        {"inertia components", [](auto &s) { s.inertia.assign(1, std::vector<double>(s.energy.size(), 1.0)); }},
        {"seven axes", [](auto &s) {
             s.axis_names.assign(7, "x");
             s.axis_values.assign(7, {0.0, 1.0});
         }},
    };
    for (const auto &c : cases) {
        auto s = sample(well_axes, symmetric_double_well);
        c.spoil(s);
        EXPECT_THROW(analyse_surface(s, {}), std::invalid_argument) << c.name;
    }
}

}  // namespace

namespace {

// The analysis with the least-action path of a surface with unit inertia
// (the action is then the plain WKB integral), exit at the far edge.
analysis_t analyse_with_unit_inertia(vorn_surface_mod::surface_t s)
{
    const std::size_t points = s.energy.size();
    s.inertia = {std::vector<double>(points, 1.0), std::vector<double>(points, 0.0), std::vector<double>(points, 1.0)};
    analysis_options_t o;
    o.exit = exit_rule_t::far_edge;
    o.least_action = true;
    return analyse_surface(s, o);
}

// Simpson's rule for f over [a, b] on a fine even number of steps.
template <class F> double simpson(F f, double a, double b)
{
    constexpr int steps = 20000;
    const double h = (b - a) / steps;
    double sum = 0.0;
    for (int k = 0; k <= steps; ++k) {
        const double w = (k == 0 || k == steps) ? 1.0 : (k % 2 == 1 ? 4.0 : 2.0);
        sum += w * f(a + k * h);
    }
    return sum * h / 3.0;
}

TEST(LeastAction, WithUnitInertiaFollowsTheValleyAndSumsTheWkbIntegral)
{
    const analysis_t r = analyse_with_unit_inertia(sample({{"x", -0.8, 3.6, 89}, {"y", -1, 1, 41}}, two_humps));
    ASSERT_EQ(r.paths.size(), 2U);
    const auto &path = r.paths[1];
    EXPECT_EQ(path.name, "least_action");
    for (const auto &p : path.points) {
        EXPECT_NEAR(p.coords[1], 0.0, 1e-12);
    }
    // Independent quadrature of the integral of sqrt(2 (V - E0)) dx along y = 0
    // from the ground state to the far edge (Simpson's rule, fine steps).
    const double e0 = r.minima[0].point.energy;
    const double wkb = simpson([&](double x) { return std::sqrt(2.0 * std::max(0.0, two_humps({x, 0.0}) - e0)); },
                               path.points.front().coords[0], 3.6);
    EXPECT_NEAR(path.action, wkb, 0.01 * wkb);
}

}  // namespace

namespace {

// The two-hump profile along a valley that bends: y = 0.4 sin(pi x / 2).
double bent_valley(const std::vector<double> &p)
{
    const double g = 0.4 * std::sin(M_PI * p[0] / 2);
    return two_humps({p[0], 0.0}) + 20 * (p[1] - g) * (p[1] - g);
}

TEST(LeastAction, TheElasticBandLowersTheGridActionTowardsTheValleys)
{
    const analysis_t r =
        analyse_with_unit_inertia(sample({{"x", -0.8, 3.6, 45}, {"y", -1.5, 1.5, 31}}, bent_valley));
    ASSERT_EQ(r.paths.size(), 2U);
    const auto &band = r.paths[1];
    EXPECT_LT(band.action, band.grid_action);
    // The valley's floor is one path to the exit: the least action is at most
    // its WKB integral (Simpson's rule), and the band, which cuts the bends
    // a little, comes close to it.
    const double e0 = r.minima[0].point.energy;
    const double valley = simpson(
        [&](double x) {
            const double slope = 0.4 * M_PI / 2 * std::cos(M_PI * x / 2);
            return std::sqrt(2.0 * std::max(0.0, two_humps({x, 0.0}) - e0)) * std::sqrt(1 + slope * slope);
        },
        band.points.front().coords[0], band.points.back().coords[0]);
    EXPECT_LT(band.action, 1.03 * valley);
    EXPECT_GT(band.action, 0.9 * valley);
    for (const auto &p : band.points) {
        EXPECT_NEAR(p.coords[1], 0.4 * std::sin(M_PI * p.coords[0] / 2), 0.1) << "x = " << p.coords[0];
    }
}

}  // namespace
