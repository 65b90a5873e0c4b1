// Tests of the Werner-Wheeler collective inertia (compute_vorn_inertia_s and
// vorn_compute_inertia).
//
// Independent checks: the spheroid's closed form M_cc = (M R0^2/5)(1 +
// 1/(2c^3)), which is also the exact irrotational flow of a spheroid
// (v = (z c'/c, -x c'/(2c), -y c'/(2c))); the kinetic energy of the layered
// flow computed here from finite-difference shape velocities of the
// library's own rho(z) and centre-of-mass shift, with Gauss-Kronrod panels
// instead of the library's Gauss-Legendre rules and none of its closed-form
// antiderivatives; symmetry and positive definiteness; the mirror image
// z -> -z (odd coefficients negated), which flips the sign of the odd-even
// cross terms and nothing else; the refusal of unusable arguments with zeroed
// outputs.
#include "vorn_parameterization.h"
#include "vorn_parameterization.hpp"

#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace vpm = vorn_parameterization_mod;
using params_t = std::vector<double>;
using coordinates_t = std::vector<std::int32_t>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct inertia_result_t {
    std::vector<double> m;      // M R0^2
    std::vector<double> hbar2;  // hbar^2/MeV
    std::int32_t status = -1;
    std::string message;
};

inertia_result_t inertia(const params_t &params, const coordinates_t &coordinates,
                         double mass_number = 236.0, double r0 = VORN_LSD_R0) {
    inertia_result_t r;
    const std::size_t n = coordinates.size();
    r.m.assign(n * n, kNaN);
    r.hbar2.assign(n * n, kNaN);
    std::string msg(VORN_MESSAGE_CAPACITY, '#');
    vpm::compute_vorn_inertia_s(params, coordinates, mass_number, r0, r.m, r.hbar2, r.status, msg);
    r.message = msg.substr(0, msg.find_last_not_of(' ') + 1);
    return r;
}

// Shapes across the fission valley: compact, mass-asymmetric, necked, with
// higher coefficients.
const params_t kShapes[] = {
    {1.3, 0.0, 0.1},
    {1.6, 0.1, 0.3, 0.02, 0.03},
    {2.0, 0.0, 0.6},
    {2.0, 0.2, 0.5, -0.05, 0.04},
    {2.3, 0.1, 0.45, 0.0, 0.02},
    {1.8, 0.08, 0.22, 0.02, 0.01},
};

coordinates_t all_coordinates(const params_t &params) {
    coordinates_t q;
    for (std::size_t k = 0; k < params.size(); ++k) q.push_back(static_cast<std::int32_t>(k));
    return q;
}

// ---------------------------------------------------------------------------
// The kinetic energy of the layered flow, by an independent route
// ---------------------------------------------------------------------------

constexpr double kStep = 1e-5;  // finite-difference step of the shape velocity

// rho^2 at z for the vector placed with its centre of mass at the origin.
double rho2(const params_t &p, double z) {
    double rho = 0.0;
    vpm::compute_rho_at_z_s(p, z, vpm::compute_vorn_z_shift_f(p), rho);
    return rho * rho;
}

double lower_tip(const params_t &p) { return vpm::compute_vorn_z_shift_f(p) - p[0]; }

// Volume / pi below z, integrated along z from the vector's lower tip.
double volume_below(const params_t &p, double z) {
    const double tip = lower_tip(p);
    if (z <= tip) return 0.0;
    const double upper = std::min(z, tip + 2.0 * p[0]);
    return boost::math::quadrature::gauss_kronrod<double, 61>::integrate(
        [&](double x) { return rho2(p, x); }, tip, upper, 0);
}

// Twice the kinetic energy, in M R0^2 times velocity^2, for the shape moving
// with velocity `velocity` (one entry per vector entry): (3/4) integral of
// [rho^2 v_z^2 + rho^4 (dv_z/dz)^2 / 8] dz with v_z = -(d/dt volume below z) / rho^2.
double twice_kinetic_energy(const params_t &p, const std::vector<double> &velocity) {
    params_t ahead = p;
    params_t behind = p;
    for (std::size_t k = 0; k < p.size(); ++k) {
        ahead[k] += kStep * velocity[k];
        behind[k] -= kStep * velocity[k];
    }
    const auto integrand = [&](double z) {
        const double w = rho2(p, z);
        if (w <= 0.0) return 0.0;
        const double flux = (volume_below(ahead, z) - volume_below(behind, z)) / (2.0 * kStep);
        const double dw_dt = (rho2(ahead, z) - rho2(behind, z)) / (2.0 * kStep);
        double rho = 0.0;
        double drho = 0.0;
        vpm::compute_rho_at_z_s(p, z, vpm::compute_vorn_z_shift_f(p), rho, &drho);
        const double dw_dz = 2.0 * rho * drho;
        const double v = -flux / w;
        const double dv_dz = -dw_dt / w + flux * dw_dz / (w * w);
        return w * v * v + w * w * dv_dz * dv_dz / 8.0;
    };
    // Panels of equal length over the body, kept clear of the moving tips
    // (within kStep of a tip the shifted shapes end elsewhere).  The
    // integrand vanishes linearly at a tip (rho^2 does, the velocity stays
    // finite): each end strip is integrated as the parabola through 0 and the
    // integrand at one and two widths, exact to the fourth power of its width.
    constexpr int panels = 16;
    constexpr double tip_margin = 1e-3;  // of the length
    const double tip = lower_tip(p);
    const double length = 2.0 * p[0];
    const double margin = tip_margin * length;
    const auto end_strip = [&](double one, double two) { return margin * (8.0 * one - two) / 12.0; };
    double sum = end_strip(integrand(tip + margin), integrand(tip + 2.0 * margin)) +
                 end_strip(integrand(tip + length - margin), integrand(tip + length - 2.0 * margin));
    for (int k = 0; k < panels; ++k) {
        const double a = k == 0 ? tip + margin : tip + length * k / panels;
        const double b = k == panels - 1 ? tip + length - margin : tip + length * (k + 1) / panels;
        sum += boost::math::quadrature::gauss_kronrod<double, 31>::integrate(integrand, a, b, 0);
    }
    return 0.75 * sum;
}

// ---------------------------------------------------------------------------

TEST(Inertia, SpheroidMatchesTheClosedForm) {
    // The layered flow of a spheroid is v_z = z c'/c: M_cc = (1/5)(1 + 1/(2c^3)) M R0^2.
    for (const double c : {0.3, 0.5, 0.8, 1.0, 1.2, 1.5, 2.0, 3.0, 5.0}) {
        const inertia_result_t r = inertia({c}, {0});
        ASSERT_EQ(r.status, 0) << c;
        const double expected = 0.2 * (1.0 + 1.0 / (2.0 * c * c * c));
        EXPECT_NEAR(r.m[0], expected, 1e-14 * expected) << "c = " << c;
    }
}

TEST(Inertia, UnitsOfHbarSquaredPerMeV) {
    // M R0^2 / hbar^2 = A u c^2 (r0 A^(1/3))^2 / (hbar c)^2, written out.
    const double a = 236.0;
    const double radius = VORN_LSD_R0 * std::cbrt(a);
    const double unit = a * 931.49410242 * radius * radius / (197.3269804 * 197.3269804);
    const inertia_result_t r = inertia({1.6, 0.1, 0.3}, {0, 1, 2}, a, VORN_LSD_R0);
    ASSERT_EQ(r.status, 0);
    for (std::size_t k = 0; k < r.m.size(); ++k) {
        EXPECT_NEAR(r.hbar2[k], r.m[k] * unit, 1e-13 * std::fabs(r.m[k] * unit));
    }
    EXPECT_DOUBLE_EQ(vpm::compute_vorn_inertia_unit_f(a, VORN_LSD_R0), unit);
}

TEST(Inertia, SymmetricAndPositiveDefinite) {
    for (const params_t &p : kShapes) {
        const coordinates_t q = all_coordinates(p);
        const std::size_t n = q.size();
        const inertia_result_t r = inertia(p, q);
        ASSERT_EQ(r.status, 0) << r.message;
        // Cholesky: every pivot positive.
        std::vector<double> l(n * n, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                EXPECT_EQ(r.m[i * n + j], r.m[j * n + i]);
            }
            for (std::size_t j = 0; j <= i; ++j) {
                double s = r.m[i * n + j];
                for (std::size_t k = 0; k < j; ++k) s -= l[i * n + k] * l[j * n + k];
                if (i == j) {
                    ASSERT_GT(s, 0.0) << "pivot " << i;
                    l[i * n + i] = std::sqrt(s);
                } else {
                    l[i * n + j] = s / l[j * n + j];
                }
            }
        }
    }
}

TEST(Inertia, MirrorImageFlipsOnlyTheOddEvenCrossTerms) {
    for (const params_t &p : kShapes) {
        params_t mirrored = p;
        for (std::size_t k = 1; k < p.size(); k += 2) mirrored[k] = -p[k];  // a3, a5, ...
        const coordinates_t q = all_coordinates(p);
        const std::size_t n = q.size();
        const inertia_result_t r = inertia(p, q);
        const inertia_result_t m = inertia(mirrored, q);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(m.status, 0);
        // Entry k of the vector is odd in z when it is a3, a5, ... (k odd).
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                const double sign = ((i + j) % 2 == 1) ? -1.0 : 1.0;
                const double scale = std::sqrt(r.m[i * n + i] * r.m[j * n + j]);
                EXPECT_NEAR(m.m[i * n + j], sign * r.m[i * n + j], 1e-13 * scale) << i << "," << j;
            }
        }
    }
}

TEST(Inertia, AgreesWithTheKineticEnergyOfTheFlow) {
    // Diagonal entries from one velocity each, off-diagonal ones by
    // polarisation: 2T(e_i + e_j) - 2T(e_i - e_j) = 4 M_ij.
    for (const params_t &p : kShapes) {
        const coordinates_t q = all_coordinates(p);
        const std::size_t n = q.size();
        const inertia_result_t r = inertia(p, q);
        ASSERT_EQ(r.status, 0);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i; j < n; ++j) {
                std::vector<double> plus(p.size(), 0.0);
                std::vector<double> minus(p.size(), 0.0);
                plus[i] += 1.0;
                plus[j] += 1.0;
                minus[i] += 1.0;
                minus[j] -= 1.0;
                const double flow = i == j ? twice_kinetic_energy(p, plus) / 4.0
                                           : (twice_kinetic_energy(p, plus) - twice_kinetic_energy(p, minus)) / 4.0;
                const double scale = std::sqrt(r.m[i * n + i] * r.m[j * n + j]);
                EXPECT_NEAR(r.m[i * n + j], flow, 2e-8 * scale) << "entry " << i << "," << j;
            }
        }
    }
}

TEST(Inertia, SubsetOfCoordinatesIsTheSubmatrix) {
    // Naming fewer coordinates freezes the others: the tensor of (c, a4) is
    // the (c, a4) block of the full one, in the order asked for.
    const params_t p{1.6, 0.1, 0.3, 0.02, 0.03};
    const inertia_result_t full = inertia(p, {0, 1, 2, 3, 4});
    const inertia_result_t part = inertia(p, {2, 0});
    ASSERT_EQ(part.status, 0);
    EXPECT_NEAR(part.m[0], full.m[2 * 5 + 2], 1e-14);
    EXPECT_NEAR(part.m[1], full.m[2 * 5 + 0], 1e-14);
    EXPECT_NEAR(part.m[3], full.m[0], 1e-14);
}

TEST(Inertia, RefusesUnusableArgumentsWithZeros) {
    struct row_t {
        params_t params;
        coordinates_t coordinates;
        double mass_number;
        double r0;
        std::int32_t status;
        std::string message;  // empty: any message
    };
    const std::string bad_coordinates =
        "Coordinates must be distinct indices of entries of the parameter vector (0: c, 1: a3, ...)";
    const row_t rows[] = {
        {{1.5, 0.0, 0.2}, {0, 3}, 236, VORN_LSD_R0, 3, bad_coordinates},
        {{1.5, 0.0, 0.2}, {0, -1}, 236, VORN_LSD_R0, 3, bad_coordinates},
        {{1.5, 0.0, 0.2}, {2, 2}, 236, VORN_LSD_R0, 3, bad_coordinates},
        {{1.5}, {}, 236, VORN_LSD_R0, 3, bad_coordinates},
        {{1.5}, {0}, kNaN, VORN_LSD_R0, 3, "Mass number must be finite and positive, got:          NaN"},
        {{1.5}, {0}, 2000000.5, VORN_LSD_R0, 3,
         "Mass number must lie within  0.0000E+00 ..  2.0000E+06, got: 2000000.5"},
        {{1.5}, {0}, 236, 0.0, 3, "Radius constant r0 must be finite and positive, got:   0.0000E+00"},
        {{1.5}, {0}, 236, 1e4, 3, "Radius constant r0 (fm) must lie within  1.0000E-03 ..  1.0000E+03, got: 10000"},
        // The shape's own failures, after the arguments.
        {{}, {0}, 236, VORN_LSD_R0, 3, bad_coordinates},
        {{-1.0}, {0}, 236, VORN_LSD_R0, 3, ""},
        {{1.0, 0.0, 1.0}, {0}, 236, VORN_LSD_R0, 1, ""},
        {{1.0, 0.0, -0.3}, {0}, 236, VORN_LSD_R0, 4, ""},
    };
    for (const row_t &row : rows) {
        const inertia_result_t r = inertia(row.params, row.coordinates, row.mass_number, row.r0);
        EXPECT_EQ(r.status, row.status) << r.message;
        if (!row.message.empty()) {
            EXPECT_EQ(r.message, row.message);
        }
        EXPECT_FALSE(r.message.empty());
        for (const double v : r.m) EXPECT_EQ(v, 0.0);
        for (const double v : r.hbar2) EXPECT_EQ(v, 0.0);
    }
}

TEST(Inertia, CEntryZeroesAndReportsCounts) {
    const double params[] = {1.6, 0.1, 0.3};
    const int coordinates[] = {0, 2};
    double m[4] = {7, 7, 7, 7};
    double h[4] = {7, 7, 7, 7};
    char msg[64];
    EXPECT_EQ(vorn_compute_inertia(params, 3, coordinates, 0, 236, VORN_LSD_R0, m, h, 64, msg), 5);
    EXPECT_STREQ(msg, "n_coordinates must be >= 1");
    EXPECT_EQ(m[0], 7.0);  // a count of 0 leaves the arrays untouched
    EXPECT_EQ(vorn_compute_inertia(params, 3, coordinates, 2, -1.0, VORN_LSD_R0, m, h, 64, msg), 3);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m[k] + h[k], 0.0);
    EXPECT_EQ(vorn_compute_inertia(params, 3, coordinates, 2, 236, VORN_LSD_R0, m, nullptr, 0, nullptr), 0);
    const inertia_result_t core = inertia({1.6, 0.1, 0.3}, {0, 2});
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m[k], core.m[static_cast<std::size_t>(k)]);
    // More coordinates than the vector has entries: refused by their count.
    std::vector<int> many(200, 0);
    std::vector<double> big(200 * 200, 7.0);
    EXPECT_EQ(vorn_compute_inertia(params, 3, many.data(), 200, 236, VORN_LSD_R0, big.data(), nullptr, 64, msg), 3);
    for (const double v : big) ASSERT_EQ(v, 0.0);
}

}  // namespace
