// Tests of the liquid-drop shape functionals B_s, B_c and B_k.
//
// The expected values come from outside the code under test:
//   - closed forms: the sphere, and the spheroids (c) with semi-axes c along
//     the axis and 1/sqrt(c) across it, prolate and oblate (derived in
//     docs/physics.md);
//   - the small-deformation expansion B_s = 1 + (2/5) alpha^2,
//     B_c = 1 - (1/5) alpha^2 for R = 1 + alpha P_2;
//   - an independent integration in long double: Boost's tanh-sinh rule (not
//     the library's Gauss-Legendre rules), the profile summed term by term in
//     long double (not the library's recurrence), K and E in Legendre's form
//     (not Carlson's), the inner Coulomb integral split at its singularity
//     and left to the double-exponential rule (not graded);
//   - symmetry: the mirror image (odd coefficients negated) is the same body.
#include "liquid_drop_test_support.hpp"
#include "vorn_parameterization.h"
#include "vorn_parameterization.hpp"

#include <boost/math/quadrature/tanh_sinh.hpp>
#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/ellint_2.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace vpm = vorn_parameterization_mod;
using params_t = std::vector<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct result_t {
    vpm::vorn_shape_functionals_t b;
    std::int32_t status = -1;
    std::string message;
};

result_t functionals(const params_t &params) {
    result_t r;
    std::string msg(VORN_MESSAGE_CAPACITY, '#');
    vpm::compute_vorn_shape_functionals_s(params, r.b, r.status, msg);
    r.message = msg.substr(0, msg.find_last_not_of(' ') + 1);
    return r;
}

double relative(double value, double expected) {
    return std::fabs(value - expected) / std::fabs(expected);
}

// ---------------------------------------------------------------------------
// Closed forms
// ---------------------------------------------------------------------------

TEST(ShapeFunctionals, SphereGivesOne) {
    const result_t r = functionals({1.0});
    ASSERT_EQ(r.status, VORN_STATUS_OK);
    EXPECT_NEAR(r.b.b_surface, 1.0, 4e-16);
    EXPECT_NEAR(r.b.b_coulomb, 1.0, 2e-15);
    EXPECT_NEAR(r.b.b_curvature, 1.0, 4e-16);
}

// Spheroid with semi-axis a = c along z and b = 1/sqrt(c) across.
vpm::vorn_shape_functionals_t spheroid_closed_form(double c) {
    const double a = c;
    const double b = 1.0 / std::sqrt(c);
    vpm::vorn_shape_functionals_t expected;
    if (a > b) {  // prolate: e^2 = 1 - b^2/a^2
        const double e = std::sqrt(1.0 - (b * b) / (a * a));
        const double m = 1.0 - e * e;
        const double log_ratio = std::log((1.0 + e) / (1.0 - e));
        expected.b_surface = 0.5 * std::cbrt(m) * (1.0 + std::asin(e) / (e * std::sqrt(m)));
        expected.b_coulomb = std::cbrt(m) / (2.0 * e) * log_ratio;
        expected.b_curvature = 0.5 / std::cbrt(m) + std::cbrt(m * m) / (4.0 * e) * log_ratio;
    } else {  // oblate: e^2 = 1 - a^2/b^2
        const double e = std::sqrt(1.0 - (a * a) / (b * b));
        const double m = 1.0 - e * e;
        const double sixth_root = std::pow(m, 1.0 / 6.0);
        expected.b_surface =
            0.5 / std::cbrt(m) * (1.0 + m / (2.0 * e) * std::log((1.0 + e) / (1.0 - e)));
        expected.b_coulomb = sixth_root * std::asin(e) / e;
        expected.b_curvature = 0.5 * std::cbrt(m) + std::asin(e) / (2.0 * e * sixth_root);
    }
    return expected;
}

// The library's functionals of the spheroid (c) against the closed forms.
void expect_spheroid(double c, double tolerance) {
    const result_t r = functionals({c});
    ASSERT_EQ(r.status, VORN_STATUS_OK) << c;
    const vpm::vorn_shape_functionals_t expected = spheroid_closed_form(c);
    EXPECT_LT(relative(r.b.b_surface, expected.b_surface), tolerance) << c;
    EXPECT_LT(relative(r.b.b_coulomb, expected.b_coulomb), tolerance) << c;
    EXPECT_LT(relative(r.b.b_curvature, expected.b_curvature), tolerance) << c;
}

TEST(ShapeFunctionals, SpheroidsMatchTheirClosedForms) {
    // The closed forms themselves lose a few digits to 1 - e^2 and the
    // logarithm near the sphere: 1e-13 is their own accuracy there.
    for (const double c : {0.5, 0.7, 0.9, 0.99, 1.01, 1.2, 1.5, 2.0, 2.5}) {
        expect_spheroid(c, 1e-13);
    }
}

// R = 1 + alpha P_2(cos theta) to first order for the spheroid c = 1 + alpha
// (a - b = 3 alpha/2 = (3/2) alpha); the next terms of B_s and B_c are
// -(4/105) alpha^3, so the second-order coefficients are met to O(alpha).
TEST(ShapeFunctionals, SmallQuadrupoleFollowsTheSecondOrderExpansion) {
    for (const double alpha : {-0.01, -0.003, 0.003, 0.01}) {
        const result_t r = functionals({1.0 + alpha});
        ASSERT_EQ(r.status, VORN_STATUS_OK) << alpha;
        const double a2 = alpha * alpha;
        EXPECT_NEAR((r.b.b_surface - 1.0) / a2, 0.4, 2.0 * std::fabs(alpha)) << alpha;
        EXPECT_NEAR((r.b.b_coulomb - 1.0) / a2, -0.2, 2.0 * std::fabs(alpha)) << alpha;
    }
}

TEST(ShapeFunctionals, MirrorImageGivesTheSameValues) {
    const params_t shapes[] = {
        {1.6, 0.05, 0.25, 0.02, 0.05},
        {1.9, -0.12, 0.3, 0.04, 0.02, -0.01, 0.005},
        {1.4, 0.2, 0.0, -0.03},
    };
    for (const params_t &params : shapes) {
        const result_t a = functionals(params);
        const result_t b = functionals(liquid_drop_test::mirror_image(params));
        ASSERT_EQ(a.status, VORN_STATUS_OK);
        ASSERT_EQ(b.status, VORN_STATUS_OK);
        EXPECT_LT(relative(b.b.b_surface, a.b.b_surface), 1e-15);
        EXPECT_LT(relative(b.b.b_coulomb, a.b.b_coulomb), 1e-15);
        EXPECT_LT(relative(b.b.b_curvature, a.b.b_curvature), 1e-15);
    }
}

// ---------------------------------------------------------------------------
// Independent integration in long double
// ---------------------------------------------------------------------------

using real_t = long double;
using double_policy_t =
    boost::math::policies::policy<boost::math::policies::promote_double<false>>;
constexpr real_t kPiL = 3.14159265358979323846264338327950288L;

// f, f', f'' summed term by term in long double, a2 by its rule.
struct reference_profile_t {
    explicit reference_profile_t(const params_t &params) : c(params[0]) {
        auto coefficient = [&](std::size_t k) -> real_t {
            return k - 1 <= params.size() ? params[k - 2] : 0.0;
        };
        real_t a2 = 0;
        for (std::size_t d = 2; 2 * d - 1 <= params.size(); ++d) {
            a2 += (d % 2 == 0 ? 1 : -1) * coefficient(2 * d) / static_cast<real_t>(2 * d - 1);
        }
        for (std::size_t i = 1; 2 * i <= params.size() + 1; ++i) {
            even.push_back(i == 1 ? a2 : coefficient(2 * i));
            odd.push_back(coefficient(2 * i + 1));
        }
    }
    // w, dw/dz, d2w/dz2 at u.
    std::array<real_t, 3> w(real_t u) const {
        real_t f = 1 - u * u;
        real_t df = -2 * u;
        real_t d2f = -2;
        for (std::size_t t = 0; t < even.size(); ++t) {
            const real_t kc = (2 * t + 1) * kPiL / 2;
            const real_t ks = (t + 1) * kPiL;
            f -= even[t] * std::cos(kc * u) + odd[t] * std::sin(ks * u);
            df += even[t] * kc * std::sin(kc * u) - odd[t] * ks * std::cos(ks * u);
            d2f += even[t] * kc * kc * std::cos(kc * u) + odd[t] * ks * ks * std::sin(ks * u);
        }
        return {f / c, df / (c * c), d2f / (c * c * c)};
    }
    real_t c;
    std::vector<real_t> even;
    std::vector<real_t> odd;
};

vpm::vorn_shape_functionals_t reference_functionals(const params_t &params) {
    const reference_profile_t profile(params);
    const real_t c = profile.c;
    const real_t tolerance = 1e-15L;
    boost::math::quadrature::tanh_sinh<real_t> rule(8);
    const real_t area = rule.integrate(
        [&](real_t u) {
            const auto [w, dw, d2w] = profile.w(u);
            return std::sqrt(w + dw * dw / 4);
        },
        -1.0L, 1.0L, tolerance);
    const real_t curvature = rule.integrate(
        [&](real_t u) {
            const auto [w, dw, d2w] = profile.w(u);
            return (4 * w + 2 * dw * dw - 2 * w * d2w) / (4 * w + dw * dw);
        },
        -1.0L, 1.0L, tolerance);
    // The azimuth-integrated kernel with K and E in Legendre's form, in
    // double: the nested adaptive rule meets 1e-14 there in a fraction of the
    // long double time, and the check is at 1e-12.
    using std::sqrt;
    const double cd = params[0];
    auto kernel = [&](const std::array<real_t, 3> &at_u1, double u1, double u2) -> double {
        const std::array<real_t, 3> at_u2 = profile.w(u2);
        const double r1 = sqrt(std::max(static_cast<double>(at_u1[0]), 0.0));
        const double r2 = sqrt(std::max(static_cast<double>(at_u2[0]), 0.0));
        const double dw1 = static_cast<double>(at_u1[1]);
        const double dw2 = static_cast<double>(at_u2[1]);
        const double h = cd * (u1 - u2);
        const double s = h * h + (r1 + r2) * (r1 + r2);
        const double m1 = (h * h + (r1 - r2) * (r1 - r2)) / s;
        // A node (almost) on the singular point, where k rounds to 1: the
        // limit E = 1, m_1 K = 0, off by m_1 ln m_1 < 4e-14 on a sliver of
        // width 1e-8 around it.
        if (m1 < 1e-15) {
            return -s * sqrt(s) + 3 * sqrt(s) * dw1 * dw2;
        }
        const double k = sqrt(std::min(4 * r1 * r2 / s, 1.0));
        const double big_k = boost::math::ellint_1(k, double_policy_t());
        const double big_e = boost::math::ellint_2(k, double_policy_t());
        return s * sqrt(s) * (2 * m1 * big_k - (1 + m1) * big_e) + 3 * sqrt(s) * dw1 * dw2 * big_e;
    };
    boost::math::quadrature::tanh_sinh<double> coulomb_rule(6);
    // The inner integrals run over [a, b] mapped onto [0, 1]: outer nodes lie
    // within rounding of the tips, and tanh-sinh cannot take an interval that
    // narrow directly (Boost asserts on it).
    auto integrate_between = [&](auto &&integrand, double a, double b) {
        const double width = b - a;
        if (!(width > 0.0)) {
            return 0.0;
        }
        return width * coulomb_rule.integrate(
                           [&](double t) { return integrand(a + width * t); }, 0.0, 1.0, 1e-14);
    };
    const double coulomb = coulomb_rule.integrate(
        [&](double u1) {
            const std::array<real_t, 3> at_u1 = profile.w(u1);
            auto at = [&](double u2) { return kernel(at_u1, u1, u2); };
            return integrate_between(at, -1.0, u1) + integrate_between(at, u1, 1.0);
        },
        -1.0, 1.0, 1e-14);
    vpm::vorn_shape_functionals_t b;
    b.b_surface = static_cast<double>(c * area / 2);
    b.b_curvature = static_cast<double>(c * curvature / 4);
    b.b_coulomb = -5.0 * cd * cd * coulomb / (32.0 * 3.141592653589793);
    return b;
}

TEST(ShapeFunctionals, AgreeWithAnIndependentLongDoubleIntegration) {
    const params_t shapes[] = {
        {1.6, 0.05, 0.25, 0.02, 0.05},
        {2.2, 0.0, 0.5},  // neck 0.39
        // Necks of 0.26 to 0.32 R0, where one outer rule over [-1, 1] left
        // B_c up to 2.5e-11 off.
        {2.0, 0.0, 0.6},
        {2.0, 0.0, 0.6, 0.0, 0.02},
        {2.0, 0.0, 0.6, 0.0, 0.03},
        {2.0, 0.2, 0.6},
        {1.8, 0.08, 0.2, 0.03, 0.04, -0.01, 0.01, 0.004, -0.004, 0.002, 0.001, -0.001},
        {1.5, 0.04, 0.1, -0.02, 0.03, 0.01, -0.008, 0.006, 0.004, -0.003, 0.002, 0.002,
         -0.0015, 0.001, 0.001, -0.0008, 0.0006, 0.0005, -0.0004, 0.0003, 0.0002},
    };
    for (const params_t &params : shapes) {
        const result_t r = functionals(params);
        ASSERT_EQ(r.status, VORN_STATUS_OK) << params.size() << ": " << r.message;
        const vpm::vorn_shape_functionals_t expected = reference_functionals(params);
        EXPECT_LT(relative(r.b.b_surface, expected.b_surface), 1e-12) << params.size();
        EXPECT_LT(relative(r.b.b_coulomb, expected.b_coulomb), 1e-12) << params.size();
        EXPECT_LT(relative(r.b.b_curvature, expected.b_curvature), 1e-12) << params.size();
    }
}

// B_c of the spheroid (c) from its closed form in long double, free of the
// double closed form's own loss of digits near the sphere.
long double spheroid_coulomb(long double c) {
    if (c == 1.0L) return 1.0L;
    const long double ratio = std::pow(c, 1.5L);  // a/b = c / c^(-1/2)
    if (c > 1.0L) {
        const long double e = std::sqrt(1.0L - 1.0L / (ratio * ratio));
        return std::cbrt(1.0L - e * e) / (2.0L * e) * std::log((1.0L + e) / (1.0L - e));
    }
    const long double e = std::sqrt(1.0L - ratio * ratio);
    return std::pow(1.0L - e * e, 1.0L / 6.0L) * std::asin(e) / e;
}

TEST(ShapeFunctionals, SpheroidCoulombHoldsOverTheDocumentedRange) {
    // c = 0.1 .. 10 in steps of 0.1, and the elongations where far rings
    // (k^2 ~ 1e-3, whose bracket cancelled to 1/k^4) kept the doubling from
    // agreeing (9.44 to 9.56, refused) or the inner rule was short (0.25).
    std::vector<double> elongations{0.25, 0.26, 9.44, 9.5, 9.52, 9.53, 9.56};
    for (int k = 1; k <= 100; ++k) elongations.push_back(0.1 * k);
    for (const double c : elongations) {
        const result_t r = functionals({c});
        ASSERT_EQ(r.status, VORN_STATUS_OK) << c << ": " << r.message;
        const long double expected = spheroid_coulomb(c);
        EXPECT_LT(std::fabs(static_cast<double>((r.b.b_coulomb - expected) / expected)), 4e-14) << "c = " << c;
    }
}

// ---------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------

// Far outside the shapes of fission the rules are refined until two agree;
// where even the largest disagree the shape is refused rather than given a
// wrong value (a disc of thickness 0.04 R0 and radius 7 R0).
TEST(ShapeFunctionals, ExtremeSpheroidsAreRefinedOrRefused) {
    for (const double c : {0.1, 6.0, 10.0}) {
        expect_spheroid(c, 1e-12);
    }
    const result_t flat = functionals({0.02});
    EXPECT_EQ(flat.status, VORN_STATUS_INVALID_PARAMS);
    EXPECT_EQ(flat.message,
              "Shape functionals do not converge (shape too flat, elongated or sharp), c =   2.0000E-02");
    EXPECT_EQ(flat.b.b_surface, 0.0);
    EXPECT_EQ(flat.b.b_coulomb, 0.0);
}

TEST(ShapeFunctionals, RejectedShapeReportsTheValidationAndZeros) {
    struct row_t {
        params_t params;
        std::int32_t status;
        std::string message;
    };
    const row_t rows[] = {
        {{}, VORN_STATUS_INVALID_PARAMS, "Empty parameter array"},
        {{0.0, 0.1}, VORN_STATUS_INVALID_PARAMS, "Elongation c must be positive, got:   0.0000E+00"},
        {{1.0, 0.0, 1.0}, VORN_STATUS_INVALID_GRID,
         "Invalid shape: rho <= 0 at z =  -1.8400E-01, rho =   0.0000E+00"},
        {{1.0, 0.0, -0.3}, VORN_STATUS_BEAK,
         "Shape too close to beak singularity: f_min =  7.424E-04 < threshold =  1.000E-03 at u = "
         "-0.999"},
        {{kNaN}, VORN_STATUS_INVALID_GRID, ""},
    };
    for (const row_t &row : rows) {
        const result_t r = functionals(row.params);
        EXPECT_EQ(r.status, row.status) << row.message;
        if (!row.message.empty()) {
            EXPECT_EQ(r.message, row.message);
        }
        EXPECT_EQ(r.b.b_surface, 0.0);
        EXPECT_EQ(r.b.b_coulomb, 0.0);
        EXPECT_EQ(r.b.b_curvature, 0.0);
    }
}

}  // namespace
