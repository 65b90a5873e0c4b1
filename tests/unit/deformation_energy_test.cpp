// Tests of the liquid-drop deformation energy and of the observables in
// physical units (vorn_compute_energy and its core procedure).
//
// Independent checks: the sphere energies written out from the papers'
// formulas; the spheroid's deformation energy from the closed forms of its
// functionals and its quadrupole moment (2/5) A (a^2 - b^2); fragment
// bookkeeping (A_H + A_L = A, equal charge density, the mirror image swaps
// the sides and flips Q30); the refusal of unusable nuclear arguments.
#include "liquid_drop_test_support.hpp"
#include "vorn_parameterization.h"
#include "vorn_parameterization.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace vpm = vorn_parameterization_mod;
using params_t = std::vector<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

struct result_t {
    vorn_energy_t e{};
    std::int32_t status = -1;
    std::string message;
};

result_t energy(const params_t &params, double z = 92.0, double n = 144.0,
                std::int32_t model = VORN_MODEL_LSD, double r0 = VORN_LSD_R0) {
    result_t r;
    std::string msg(VORN_MESSAGE_CAPACITY, '#');
    vpm::compute_vorn_energy_s(params, z, n, model, r0, r.e, r.status, msg);
    r.message = msg.substr(0, msg.find_last_not_of(' ') + 1);
    return r;
}

bool all_bytes_zero(const vorn_energy_t &e) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(&e);
    for (std::size_t i = 0; i < sizeof e; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// Sphere energies from the formulas of the two papers, written out here.
struct sphere_t {
    double surface, coulomb, curvature;
};

sphere_t lsd_sphere(double z, double n, double r0 = 1.21725) {
    const double a = z + n;
    const double i2 = ((n - z) / a) * ((n - z) / a);
    return {16.9707 * (1 - 2.2938 * i2) * std::pow(a, 2.0 / 3.0),
            0.6 * 1.44 * z * z / (r0 * std::cbrt(a)), 3.8602 * (1 + 2.3764 * i2) * std::cbrt(a)};
}

sphere_t ms_sphere(double z, double n) {
    const double a = z + n;
    const double i2 = ((n - z) / a) * ((n - z) / a);
    return {17.9439 * (1 - 1.7826 * i2) * std::pow(a, 2.0 / 3.0), 0.7053 * z * z / std::cbrt(a),
            0.0};
}

TEST(DeformationEnergy, SphereHasZeroEnergyAndThePapersSphereEnergies) {
    struct row_t {
        double z, n;
        std::int32_t model;
        double r0;
        sphere_t expected;
    };
    const row_t rows[] = {
        {92, 144, VORN_MODEL_LSD, VORN_LSD_R0, lsd_sphere(92, 144)},
        {82, 126, VORN_MODEL_LSD, VORN_LSD_R0, lsd_sphere(82, 126)},
        {92, 144, VORN_MODEL_MS, VORN_MS_R0, ms_sphere(92, 144)},
        {98, 154, VORN_MODEL_MS, VORN_MS_R0, ms_sphere(98, 154)},
    };
    for (const row_t &row : rows) {
        const result_t r = energy({1.0}, row.z, row.n, row.model, row.r0);
        ASSERT_EQ(r.status, VORN_STATUS_OK);
        EXPECT_EQ(r.e.e_deformation, 0.0);
        EXPECT_EQ(r.e.b_surface, 1.0);
        EXPECT_EQ(r.e.b_coulomb, 1.0);
        EXPECT_EQ(r.e.b_curvature, 1.0);
        EXPECT_NEAR(r.e.e_surface_sphere, row.expected.surface, 1e-12 * row.expected.surface);
        EXPECT_NEAR(r.e.e_coulomb_sphere, row.expected.coulomb, 1e-12 * row.expected.coulomb);
        EXPECT_NEAR(r.e.e_curvature_sphere, row.expected.curvature, 1e-12 * 100);
        EXPECT_EQ(r.e.mass_number, row.z + row.n);
        EXPECT_NEAR(r.e.radius_fm, row.r0 * std::cbrt(row.z + row.n), 1e-14);
    }
}

// Spheroid (c): semi-axes a = c R0 along z and b = R0/sqrt(c).  The prolate
// closed forms of B_s, B_c, B_k, and Q20 = (2/5) A (a^2 - b^2).
TEST(DeformationEnergy, ProlateSpheroidMatchesItsClosedForm) {
    for (const double c : {1.1, 1.3, 1.6}) {
        const result_t r = energy({c});
        ASSERT_EQ(r.status, VORN_STATUS_OK);
        const double e = std::sqrt(1.0 - 1.0 / (c * c * c));
        const double m = 1.0 - e * e;
        const double log_ratio = std::log((1.0 + e) / (1.0 - e));
        const double bs = 0.5 * std::cbrt(m) * (1.0 + std::asin(e) / (e * std::sqrt(m)));
        const double bc = std::cbrt(m) / (2.0 * e) * log_ratio;
        const double bk = 0.5 / std::cbrt(m) + std::cbrt(m * m) / (4.0 * e) * log_ratio;
        const sphere_t s = lsd_sphere(92, 144);
        const double expected = s.surface * (bs - 1) + s.coulomb * (bc - 1) + s.curvature * (bk - 1);
        EXPECT_NEAR(r.e.e_deformation, expected, 1e-10) << c;
        const double radius = 1.21725 * std::cbrt(236.0);
        const double a = c * radius;
        const double b = radius / std::sqrt(c);
        EXPECT_NEAR(r.e.q20, 0.4 * 236.0 * (a * a - b * b) / 100.0, 1e-12) << c;
        // beta_2 = sqrt(5 pi)/3 Q20 / (A R0^2), the first-order relation.
        EXPECT_NEAR(r.e.beta2, std::sqrt(5 * kPi) / 3 * r.e.q20 * 100 / (236 * radius * radius),
                    1e-13);
        EXPECT_EQ(r.e.neck_found, 0);
        EXPECT_EQ(r.e.heavy_side, 0);
        EXPECT_NEAR(r.e.q30, 0.0, 1e-12);
    }
}

TEST(DeformationEnergy, FragmentsAreNamedHeavyAndLightOnTheirSide) {
    const params_t shape{1.6, 0.05, 0.25, 0.02, 0.05};
    const result_t r = energy(shape);
    const result_t m = energy(liquid_drop_test::mirror_image(shape));
    ASSERT_EQ(r.status, VORN_STATUS_OK);
    ASSERT_EQ(m.status, VORN_STATUS_OK);
    ASSERT_EQ(r.e.neck_found, 1);
    EXPECT_GT(r.e.a_heavy, r.e.a_light);
    EXPECT_NEAR(r.e.a_heavy + r.e.a_light, 236.0, 1e-9);
    EXPECT_NEAR(r.e.z_heavy / r.e.a_heavy, 92.0 / 236.0, 1e-14);
    EXPECT_NEAR(r.e.z_heavy + r.e.z_light, 92.0, 1e-9);
    // The mirror image: the same energy and fragments on the other side, Q30
    // of the other sign (negative when the heavy fragment is at +z).
    EXPECT_EQ(m.e.heavy_side, -r.e.heavy_side);
    EXPECT_NEAR(m.e.a_heavy, r.e.a_heavy, 1e-9);
    EXPECT_NEAR(m.e.e_deformation, r.e.e_deformation, 1e-11);
    EXPECT_NEAR(m.e.q30, -r.e.q30, 1e-11);
    EXPECT_NEAR(m.e.z_neck_fm, -r.e.z_neck_fm, 1e-9);
    const result_t &up = r.e.heavy_side == 1 ? r : m;
    EXPECT_LT(up.e.q30, 0.0);
    EXPECT_GT(up.e.r12_fm, 0.0);
    EXPECT_GT(up.e.r_neck_fm, 0.0);
}

TEST(DeformationEnergy, OwnRadiusConstantScalesLengthsAndTheCoulombEnergy) {
    const params_t shape{1.5, 0.0, 0.05};
    const result_t base = energy(shape, 92, 144, VORN_MODEL_MS, VORN_MS_R0);
    const result_t wide = energy(shape, 92, 144, VORN_MODEL_MS, 2 * VORN_MS_R0);
    ASSERT_EQ(base.status, VORN_STATUS_OK);
    ASSERT_EQ(wide.status, VORN_STATUS_OK);
    EXPECT_NEAR(base.e.e_coulomb_sphere, ms_sphere(92, 144).coulomb, 1e-12);
    EXPECT_NEAR(wide.e.e_coulomb_sphere, base.e.e_coulomb_sphere / 2, 1e-12);
    EXPECT_EQ(wide.e.e_surface_sphere, base.e.e_surface_sphere);
    EXPECT_NEAR(wide.e.q20, 4 * base.e.q20, 1e-10);
    EXPECT_EQ(wide.e.b_coulomb, base.e.b_coulomb);
    EXPECT_EQ(base.e.e_curvature_sphere, 0.0);  // no curvature term in this model
}

TEST(DeformationEnergy, UnusableArgumentsReportStatus3AndZeros) {
    struct row_t {
        params_t params;
        double z, n, r0;
        std::int32_t model;
        std::int32_t status;
        std::string message;
    };
    const row_t rows[] = {
        {{1.2}, kNaN, 144, VORN_LSD_R0, VORN_MODEL_LSD, 3,
         "Proton number Z must be finite and positive, got:          NaN"},
        {{1.2}, 0.0, 144, VORN_LSD_R0, VORN_MODEL_LSD, 3,
         "Proton number Z must be finite and positive, got:   0.0000E+00"},
        {{1.2}, 92, -1.0, VORN_LSD_R0, VORN_MODEL_LSD, 3,
         "Neutron number N must be finite and positive, got:  -1.0000E+00"},
        {{1.2}, 92, kInf, VORN_LSD_R0, VORN_MODEL_LSD, 3, ""},
        {{1.2}, 92, 144, 0.0, VORN_MODEL_LSD, 3,
         "Radius constant r0 must be finite and positive, got:   0.0000E+00"},
        {{1.2}, 92, 144, kNaN, VORN_MODEL_MS, 3, ""},
        {{1.2}, 92, 144, VORN_LSD_R0, 7, 3, "Unknown liquid-drop model (0: LSD, 1: Myers-Swiatecki)"},
        // Finite, but beyond every nucleus: Z^2 or A R0^4 would overflow.
        {{1.5}, 1e300, 1e300, VORN_LSD_R0, VORN_MODEL_LSD, 3,
         "Proton number Z must lie within  0.0000E+00 ..  1.0000E+06, got: 1e+300"},
        // Just past a bound: the value keeps the digits that put it there.
        {{1.5}, 1000000.4, 144, VORN_LSD_R0, VORN_MODEL_LSD, 3,
         "Proton number Z must lie within  0.0000E+00 ..  1.0000E+06, got: 1000000.4"},
        {{1.5}, 92, 1000000.0000000001, VORN_LSD_R0, VORN_MODEL_LSD, 3,
         "Neutron number N must lie within  0.0000E+00 ..  1.0000E+06, got: 1000000.0000000001"},
        {{1.5}, 92, 144, 1000.0000001, VORN_MODEL_LSD, 3,
         "Radius constant r0 (fm) must lie within  1.0000E-03 ..  1.0000E+03, got: 1000.0000001"},
        {{1.5}, 92, 144, 0.00099999, VORN_MODEL_LSD, 3,
         "Radius constant r0 (fm) must lie within  1.0000E-03 ..  1.0000E+03, got: 0.00099999"},
        {{1.5}, 92, 144, 1e-300, VORN_MODEL_LSD, 3, ""},
        {{1.5}, 92, 144, 1e200, VORN_MODEL_MS, 3, ""},
        // The nucleus is checked before the shape.
        {{}, kNaN, 144, VORN_LSD_R0, VORN_MODEL_LSD, 3,
         "Proton number Z must be finite and positive, got:          NaN"},
        // The shape's own failures.
        {{}, 92, 144, VORN_LSD_R0, VORN_MODEL_LSD, 3, "Empty parameter array"},
        {{1.0, 0.0, 1.0}, 92, 144, VORN_LSD_R0, VORN_MODEL_LSD, 1, ""},
        {{1.0, 0.0, -0.3}, 92, 144, VORN_LSD_R0, VORN_MODEL_LSD, 4, ""},
    };
    for (const row_t &row : rows) {
        const result_t r = energy(row.params, row.z, row.n, row.model, row.r0);
        EXPECT_EQ(r.status, row.status) << row.message;
        if (!row.message.empty()) {
            EXPECT_EQ(r.message, row.message);
        } else {
            EXPECT_FALSE(r.message.empty());
        }
        EXPECT_TRUE(all_bytes_zero(r.e)) << row.message;
    }
}

TEST(DeformationEnergy, CEntryDeliversTheCoreResult) {
    const params_t shape{1.6, 0.05, 0.25, 0.02, 0.05};
    const result_t core = energy(shape, 92, 144, VORN_MODEL_LSD, VORN_LSD_R0);
    vorn_energy_t c{};
    char msg[VORN_MESSAGE_CAPACITY + 1];
    std::memset(msg, '#', sizeof msg);
    const int status = vorn_compute_energy(shape.data(), static_cast<int>(shape.size()), 92, 144,
                                           VORN_MODEL_LSD, VORN_LSD_R0, &c, sizeof msg, msg);
    EXPECT_EQ(status, VORN_STATUS_OK);
    EXPECT_EQ(std::memcmp(&c, &core.e, sizeof c), 0);
    EXPECT_STREQ(msg, "");
    std::memset(&c, 0x5a, sizeof c);
    EXPECT_EQ(vorn_compute_energy(nullptr, 0, 92, 144, VORN_MODEL_LSD, VORN_LSD_R0, &c, sizeof msg,
                                  msg),
              VORN_STATUS_INVALID_PARAMS);
    EXPECT_STREQ(msg, "Empty parameter array");
    EXPECT_TRUE(all_bytes_zero(c));
}

}  // namespace
