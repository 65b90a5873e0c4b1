// The 236U liquid-drop (LSD) surface in (c, a4) at a3 = 0, computed with the
// library: the analysis finds the ground state at the sphere and the saddle
// (c = 1.544, a4 = 0.130, 3.77 MeV), both where a Newton search on the
// library's own energy puts them, and its least-energy path runs along the
// valley, the energy minimised over a4 at each c.
#include "surface_test_support.hpp"

#include <vorn_parameterization.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace surface_test;

constexpr double protons = 92;
constexpr double neutrons = 144;

double lsd_energy(const std::vector<double> &p)
{
    const double params[3] = {p[0], 0.0, p[1]};
    vorn_energy_t e{};
    const int status = vorn_compute_energy(params, 3, protons, neutrons, VORN_MODEL_LSD, VORN_LSD_R0, &e, 0, nullptr);
    return status == 0 ? e.e_deformation : std::numeric_limits<double>::quiet_NaN();
}

// The a4 of least energy at fixed c, by golden-section search.
double valley_a4(double c, double lo, double hi)
{
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = lo;
    double b = hi;
    for (int k = 0; k < 80; ++k) {
        const double x1 = b - g * (b - a);
        const double x2 = a + g * (b - a);
        if (lsd_energy({c, x1}) < lsd_energy({c, x2})) {
            b = x2;
        } else {
            a = x1;
        }
    }
    return 0.5 * (a + b);
}

class U236Surface : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        surface_ = new vorn_surface_mod::surface_t(sample({{"c", 0.8, 2.0, 61}, {"a4", -0.2, 0.4, 31}}, lsd_energy));
        vorn_surface_mod::analysis_options_t o;
        o.exit = vorn_surface_mod::exit_rule_t::far_edge;
        result_ = new vorn_surface_mod::analysis_t(vorn_surface_mod::analyse_surface(*surface_, o));
    }
    static void TearDownTestSuite()
    {
        delete result_;
        delete surface_;
    }
    static vorn_surface_mod::surface_t *surface_;
    static vorn_surface_mod::analysis_t *result_;
};

vorn_surface_mod::surface_t *U236Surface::surface_ = nullptr;
vorn_surface_mod::analysis_t *U236Surface::result_ = nullptr;

TEST_F(U236Surface, GroundStateIsTheSphere)
{
    ASSERT_FALSE(result_->minima.empty());
    // Near the sphere the energy is far from quadratic on a 0.02 grid (its
    // third derivative in c is large): the fit puts it within 5e-3.
    const auto &g = result_->minima[0].point;
    EXPECT_NEAR(g.coords[0], 1.0, 5e-3);
    EXPECT_NEAR(g.coords[1], 0.0, 5e-3);
    EXPECT_NEAR(g.energy, 0.0, 1e-3);
}

TEST_F(U236Surface, SaddleAgreesWithNewtonOnTheLibrarysEnergy)
{
    ASSERT_EQ(result_->barriers.size(), 1U);
    const auto &b = result_->barriers[0];
    const std::vector<double> exact = newton_stationary(lsd_energy, b.point.coords, 1e-4);
    EXPECT_NEAR(exact[0], 1.544, 2e-3);
    EXPECT_NEAR(exact[1], 0.130, 2e-3);
    EXPECT_NEAR(lsd_energy(exact), 3.77, 0.01);
    // A 0.02 grid: the quadratic fit puts the saddle within 2e-3 and 0.01 MeV.
    EXPECT_NEAR(b.point.coords[0], exact[0], 2e-3);
    EXPECT_NEAR(b.point.coords[1], exact[1], 2e-3);
    EXPECT_NEAR(b.height, lsd_energy(exact), 0.01);
}

TEST_F(U236Surface, LeastEnergyPathFollowsTheValley)
{
    ASSERT_EQ(result_->paths.size(), 1U);
    const double spacing = 0.02;
    for (const auto &p : result_->paths[0].points) {
        const double c = p.coords[0];
        // Near the sphere the valley is flat in a4; past the saddle the path
        // descends to the exit by the shortest way below the barrier.
        if (c < 1.1 || c > 1.6) {
            continue;
        }
        EXPECT_NEAR(p.coords[1], valley_a4(c, -0.1, 0.35), 1.5 * spacing) << "c = " << c;
    }
}

}  // namespace
