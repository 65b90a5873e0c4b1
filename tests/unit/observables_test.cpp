// Tests of the fission observables (volume, centre of mass, multipole moments,
// fragment split at the neck) and of the Gauss-Legendre rules they use.
//
// The expected values come from outside the code under test:
//   - closed forms: the sphere, spheroids, the symmetric two-bulge shape
//     (2, 0, 0.6), whose fragment integrals are elementary;
//   - composite Simpson on the profile sampled by vorn_compute_rho_profile,
//     and on f(u) for the fragments;
//   - a composite Gauss-Legendre rule (many panels) for shapes of 100 entries,
//     which shows that the library's node count has converged;
//   - symmetry: a mirrored shape flips the odd moments and swaps fragments.
// The disc integrals of r^l P_l are written out by hand below, independently
// of the library's table.
#include "grid_test_support.hpp"
#include "vorn_parameterization.h"
#include "vorn_parameterization.hpp"

#include "../../src/vorn_parameterization_mod/gauss_legendre.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace vpm = vorn_parameterization_mod;
namespace gl = vorn_parameterization_mod::detail;

constexpr double kPi = 3.141592653589793;
constexpr double kSphereVolume = 4.0 * kPi / 3.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kMessageLength = 256;

using params_t = std::vector<double>;

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

struct core_result_t {
    vorn_observables_t obs;
    std::int32_t status = -1;
    std::string message;  // the whole blank-padded buffer
};

core_result_t observe(const params_t &params, double mass_number = 236.0) {
    core_result_t r;
    std::memset(&r.obs, 0x5a, sizeof r.obs);  // garbage, so zeroing is observable
    std::string buffer(kMessageLength, '#');
    vpm::compute_vorn_observables_s(params, mass_number, r.obs, r.status,
                                    std::span<char>(buffer.data(), buffer.size()));
    r.message = buffer;
    return r;
}

std::string trimmed(const std::string &s) {
    const auto last = s.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

bool all_bytes_zero(const vorn_observables_t &obs) {
    const vorn_observables_t zero = [] {
        vorn_observables_t z;
        std::memset(&z, 0, sizeof z);
        return z;
    }();
    return std::memcmp(&obs, &zero, sizeof obs) == 0;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every field, bit for bit.
void expect_identical(const vorn_observables_t &a, const vorn_observables_t &b) {
    EXPECT_TRUE(same_bits(a.volume, b.volume));
    EXPECT_TRUE(same_bits(a.z_center_of_mass, b.z_center_of_mass));
    for (int l = 0; l < 6; ++l) {
        EXPECT_TRUE(same_bits(a.q[l], b.q[l])) << "Q_" << l + 1;
    }
    EXPECT_EQ(a.neck_found, b.neck_found);
    EXPECT_TRUE(same_bits(a.z_neck, b.z_neck));
    EXPECT_TRUE(same_bits(a.r_neck, b.r_neck));
    EXPECT_TRUE(same_bits(a.volume_left, b.volume_left));
    EXPECT_TRUE(same_bits(a.volume_right, b.volume_right));
    EXPECT_TRUE(same_bits(a.fraction_left, b.fraction_left));
    EXPECT_TRUE(same_bits(a.fraction_right, b.fraction_right));
    EXPECT_TRUE(same_bits(a.mass_left, b.mass_left));
    EXPECT_TRUE(same_bits(a.mass_right, b.mass_right));
    EXPECT_TRUE(same_bits(a.z_left, b.z_left));
    EXPECT_TRUE(same_bits(a.z_right, b.z_right));
    EXPECT_TRUE(same_bits(a.r12, b.r12));
}

void expect_split_zero(const vorn_observables_t &o) {
    EXPECT_EQ(o.neck_found, 0);
    for (const double v : {o.z_neck, o.r_neck, o.volume_left, o.volume_right, o.fraction_left,
                           o.fraction_right, o.mass_left, o.mass_right, o.z_left, o.z_right,
                           o.r12}) {
        EXPECT_EQ(v, 0.0);
    }
}

// Integral over the disc of radius sqrt(w) at height z of r^l P_l(cos theta),
// divided by pi.  Derived by hand from
//   r P1 = z,  r^2 P2 = z^2 - s^2/2,  r^3 P3 = z^3 - 3/2 z s^2,
//   r^4 P4 = z^4 - 3 z^2 s^2 + 3/8 s^4,  r^5 P5 = z^5 - 5 z^3 s^2 + 15/8 z s^4,
//   r^6 P6 = z^6 - 15/2 z^4 s^2 + 45/8 z^2 s^4 - 5/16 s^6,
// with the disc integral of s^(2k) equal to pi w^(k+1)/(k+1).
double disc_moment(int l, double z, double w) {
    const double z2 = z * z;
    switch (l) {
        case 0: return w;
        case 1: return z * w;
        case 2: return z2 * w - w * w / 4.0;
        case 3: return z2 * z * w - 0.75 * z * w * w;
        case 4: return z2 * z2 * w - 1.5 * z2 * w * w + w * w * w / 8.0;
        case 5: return z2 * z2 * z * w - 2.5 * z2 * z * w * w + 0.625 * z * w * w * w;
        case 6:
            return z2 * z2 * z2 * w - 3.75 * z2 * z2 * w * w + 1.875 * z2 * w * w * w -
                   5.0 / 64.0 * w * w * w * w;
        default: return kNaN;
    }
}

// Reference integrals: V and Q_1..Q_6 (index 0 is V).
using moments_t = std::array<double, 7>;

// Composite Simpson over the profile sampled tip to tip by the C entry (the
// shape placed with its centre of mass at 0); n_z odd.
moments_t simpson_of_sampled_profile(const params_t &params, int n_z) {
    std::vector<double> z(n_z), rho(n_z), drho(n_z);
    char msg[64];
    const int status = vorn_compute_rho_profile(params.data(), static_cast<int>(params.size()),
                                                n_z, z.data(), rho.data(), drho.data(),
                                                sizeof msg, msg);
    EXPECT_EQ(status, VORN_STATUS_OK);
    const double h = (z.back() - z.front()) / (n_z - 1);
    moments_t sum{};
    for (int i = 0; i < n_z; ++i) {
        const double weight = (i == 0 || i == n_z - 1) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
        for (int l = 0; l <= 6; ++l) {
            sum[l] += weight * disc_moment(l, z[i], rho[i] * rho[i]);
        }
    }
    for (double &s : sum) {
        s *= kPi * h / 3.0;
    }
    return sum;
}

// f(u) of the library's profile (tested on its own elsewhere).
using grid_test::profile_f;

// Volume and centre of mass of the part between u_lo and u_hi, by composite
// Simpson on f with `intervals` (even) intervals: V = pi * integral f du,
// z = c u + z_shift.
struct fragment_reference_t {
    double volume;
    double z_center;
};

fragment_reference_t simpson_fragment(const params_t &params, double u_lo, double u_hi,
                                      int intervals) {
    const double c = params[0];
    const double z_shift = vpm::compute_vorn_z_shift_f(params);
    const double h = (u_hi - u_lo) / intervals;
    double area = 0.0;
    double moment = 0.0;
    for (int i = 0; i <= intervals; ++i) {
        const double u = u_lo + i * h;
        const double weight = (i == 0 || i == intervals) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
        const double f = std::max(profile_f(params, u), 0.0);
        area += weight * f;
        moment += weight * f * (c * u + z_shift);
    }
    return {kPi * h / 3.0 * area, moment / area};
}

// Composite Gauss-Legendre: `panels` equal panels of [-1, 1], the 128-node
// rule on each.  Far more resolution than any profile of 100 entries needs.
moments_t composite_gauss(const params_t &params, int panels) {
    const double c = params[0];
    const double z_shift = vpm::compute_vorn_z_shift_f(params);
    const double half = 1.0 / panels;
    moments_t sum{};
    for (int p = 0; p < panels; ++p) {
        const double middle = -1.0 + (2 * p + 1) * half;
        for (const auto &pair : gl::gauss_legendre_rule<128>) {
            for (const double x : {pair.node, -pair.node}) {
                const double u = middle + half * x;
                const double w = std::max(profile_f(params, u), 0.0) / c;
                for (int l = 0; l <= 6; ++l) {
                    sum[l] += half * pair.weight * disc_moment(l, c * u + z_shift, w);
                }
            }
        }
    }
    for (double &s : sum) {
        s *= kPi * c;
    }
    return sum;
}

// Volume and centre of mass between u_lo and u_hi by the same composite rule.
fragment_reference_t composite_gauss_fragment(const params_t &params, double u_lo, double u_hi,
                                              int panels) {
    const double c = params[0];
    const double z_shift = vpm::compute_vorn_z_shift_f(params);
    const double half = 0.5 * (u_hi - u_lo) / panels;
    double area = 0.0;
    double moment = 0.0;
    for (int p = 0; p < panels; ++p) {
        const double middle = u_lo + (2 * p + 1) * half;
        for (const auto &pair : gl::gauss_legendre_rule<128>) {
            for (const double x : {pair.node, -pair.node}) {
                const double u = middle + half * x;
                const double f = std::max(profile_f(params, u), 0.0);
                area += half * pair.weight * f;
                moment += half * pair.weight * f * (c * u + z_shift);
            }
        }
    }
    return {kPi * area, moment / area};
}

// The mirror image z -> -z: every sine coefficient a3, a5, ... changes sign.
params_t mirrored(params_t params) {
    for (std::size_t i = 1; i < params.size(); i += 2) {
        params[i] = -params[i];
    }
    return params;
}

// Uniform in [-1, 1) from the raw 64-bit Mersenne twister, whose sequence the
// standard fixes, so the shapes are the same with every standard library.
double uniform(std::mt19937_64 &rng) {
    return static_cast<double>(rng() >> 11) * 0x1.0p-52 - 1.0;
}

bool passes_validation(const params_t &params) {
    vpm::rho_z_grid_t grid;
    std::int32_t status = -1;
    std::array<char, kMessageLength> msg{};
    vpm::compute_rho_z_grid_s(params, 1001, grid, status, msg);
    bool valid = false;
    if (status == VORN_STATUS_OK) {
        vpm::validate_rho_grid_s(grid, params, valid, status, msg);
    }
    return valid;
}

// Valid shapes of 100 entries (the longest the profile reads): a base shape
// plus random coefficients of the given amplitude by index, the hardest
// integrands the library meets.
std::vector<params_t> valid_long_shapes(std::uint64_t seed, std::size_t count,
                                        const params_t &base, double (*amplitude)(std::size_t)) {
    std::mt19937_64 rng(seed);
    std::vector<params_t> shapes;
    for (int attempt = 0; attempt < 20000 && shapes.size() < count; ++attempt) {
        params_t p(100, 0.0);
        for (std::size_t i = 1; i < p.size(); ++i) {
            p[i] = amplitude(i) * uniform(rng);
        }
        for (std::size_t i = 0; i < base.size(); ++i) {
            p[i] += base[i];
        }
        p[0] += 1.3 * uniform(rng);  // c within 1.3 of the base's
        if (passes_validation(p)) {
            shapes.push_back(p);
        }
    }
    return shapes;
}

// Tolerance scale of Q_l: V c^l bounds |Q_l| for every shape of elongation c.
double moment_scale(double c, int l) { return kSphereVolume * std::pow(c, l); }

// ---------------------------------------------------------------------------
// Gauss-Legendre rules
// ---------------------------------------------------------------------------

template <std::size_t N>
double rule_integral(double (*g)(double, double), double parameter) {
    double sum = 0.0;
    for (const auto &pair : gl::gauss_legendre_rule<N>) {
        sum += pair.weight * (g(pair.node, parameter) + g(-pair.node, parameter));
    }
    return sum;
}

TEST(ObservablesGaussLegendre, SmallRulesMatchTheirClosedForms) {
    // n = 2: +-1/sqrt(3), weight 1.  n = 4: x^2 = 3/7 -+ 2/7 sqrt(6/5), w = (18 +- sqrt 30)/36.
    EXPECT_NEAR(gl::gauss_legendre_rule<2>[0].node, 1.0 / std::sqrt(3.0), 2e-16);
    EXPECT_EQ(gl::gauss_legendre_rule<2>[0].weight, 1.0);
    const double outer = std::sqrt(3.0 / 7.0 + 2.0 / 7.0 * std::sqrt(6.0 / 5.0));
    const double inner = std::sqrt(3.0 / 7.0 - 2.0 / 7.0 * std::sqrt(6.0 / 5.0));
    EXPECT_NEAR(gl::gauss_legendre_rule<4>[0].node, outer, 4e-16);
    EXPECT_NEAR(gl::gauss_legendre_rule<4>[1].node, inner, 4e-16);
    EXPECT_NEAR(gl::gauss_legendre_rule<4>[0].weight, (18.0 - std::sqrt(30.0)) / 36.0, 4e-16);
    EXPECT_NEAR(gl::gauss_legendre_rule<4>[1].weight, (18.0 + std::sqrt(30.0)) / 36.0, 4e-16);
}

// Nodes and weights of P_128 and P_384 worked to 50 digits (Newton's method
// on the recurrence in multiple precision), rounded here to 22.
struct rule_reference_t {
    std::size_t nodes;
    std::size_t k;  // 1 = largest node
    double node;
    double weight;
};

TEST(ObservablesGaussLegendre, UsedRulesMatchMultiplePrecisionValues) {
    const rule_reference_t table[] = {
        {384, 1, 0.9999804411726473547436, 0.0000501941034869217375294},
        {384, 2, 0.9998969471378595991468, 0.0001168390665730188627954},
        {384, 192, 0.004085281220676868086782, 0.00817051698671111073998},
        {128, 1, 0.9998248879471319144736, 0.0004493809602920903763943},
        {128, 2, 0.999077459977375895012, 0.001045812679340348779313},
        {128, 64, 0.01222369896061576419805, 0.02444618019626251821133},
    };
    for (const rule_reference_t &row : table) {
        const gl::gauss_legendre_pair_t pair = row.nodes == 384
                                                   ? gl::gauss_legendre_rule<384>[row.k - 1]
                                                   : gl::gauss_legendre_rule<128>[row.k - 1];
        // Nodes correctly rounded; weights within a few ulps (the outermost
        // one is the most sensitive to its node: 2 dx / (1 - x^2)).
        EXPECT_NEAR(pair.node, row.node, 2.5e-16 * row.node) << row.nodes << " / " << row.k;
        EXPECT_NEAR(pair.weight, row.weight, 1e-15 * row.weight) << row.nodes << " / " << row.k;
    }
}

template <std::size_t N>
void expect_rule_exact() {
    const auto &rule = gl::gauss_legendre_rule<N>;
    for (std::size_t i = 0; i < rule.size(); ++i) {
        EXPECT_GT(rule[i].node, 0.0);
        EXPECT_LT(rule[i].node, 1.0);
        EXPECT_GT(rule[i].weight, 0.0);
        if (i > 0) {
            EXPECT_LT(rule[i].node, rule[i - 1].node) << "outermost first, no duplicates";
        }
    }
    // x^(2m) for every even power the rule integrates exactly (odd powers
    // vanish by the symmetry of the storage).
    for (std::size_t m = 0; 2 * m <= 2 * N - 2; ++m) {
        const double exact = 2.0 / static_cast<double>(2 * m + 1);
        const double got = rule_integral<N>(
            [](double x, double power) { return std::pow(x, power); }, static_cast<double>(2 * m));
        EXPECT_NEAR(got, exact, 2e-14 * exact) << N << " nodes, x^" << 2 * m;
    }
}

TEST(ObservablesGaussLegendre, UsedRulesIntegrateEveryPolynomialOfTheirDegree) {
    expect_rule_exact<128>();
    expect_rule_exact<384>();
}

// cos(w u) over [-1, 1] is 2 sin(w)/w.  The whole-shape integrands reach
// w = 200 pi (f^4 of a profile with sin(50 pi u)), the fragment integrands
// 50 pi; each rule must still be exact there.
TEST(ObservablesGaussLegendre, UsedRulesResolveTheHighestFrequencyTheyMeet) {
    const auto cosine = [](double x, double w) { return std::cos(w * x); };
    for (const double w : {1.0, 10.0, 50.0 * kPi, 100.0 * kPi, 150.0 * kPi, 200.0 * kPi}) {
        EXPECT_NEAR(rule_integral<384>(cosine, w), 2.0 * std::sin(w) / w, 1e-14) << w;
    }
    for (const double w : {1.0, 10.0, 25.0 * kPi, 50.0 * kPi}) {
        EXPECT_NEAR(rule_integral<128>(cosine, w), 2.0 * std::sin(w) / w, 1e-14) << w;
    }
}

// ---------------------------------------------------------------------------
// Closed forms
// ---------------------------------------------------------------------------

TEST(ObservablesClosedForm, SphereHasTheUnitVolumeAndNoMoments) {
    const core_result_t r = observe({1.0});
    ASSERT_EQ(r.status, VORN_STATUS_OK);
    EXPECT_EQ(r.message, std::string(kMessageLength, ' '));
    EXPECT_NEAR(r.obs.volume, kSphereVolume, 1e-14);
    EXPECT_NEAR(r.obs.z_center_of_mass, 0.0, 1e-15);
    for (int l = 0; l < 6; ++l) {
        EXPECT_NEAR(r.obs.q[l], 0.0, 1e-14) << "Q_" << l + 1;
    }
    expect_split_zero(r.obs);  // one bulge: no neck
}

// A spheroid with semi-axes a = c along z and b = 1/sqrt(c) across:
//   Q_l = 3 V (a^2 - b^2)^(l/2) / ((l + 1)(l + 3)) for even l, 0 for odd l.
// For l = 2 this is V (a^2 - b^2)/5, half the conventional quadrupole moment
// integral of (3 z^2 - r^2) = (2/5) V (a^2 - b^2).
TEST(ObservablesClosedForm, SpheroidsMatchTheirMultipoleFormula) {
    for (const double c : {0.7, 1.0, 1.5, 2.0, 3.0}) {
        const core_result_t r = observe({c});
        ASSERT_EQ(r.status, VORN_STATUS_OK) << c;
        const double focal = c * c - 1.0 / c;  // a^2 - b^2, negative when oblate
        EXPECT_NEAR(r.obs.volume, kSphereVolume, 1e-14) << c;
        EXPECT_NEAR(r.obs.z_center_of_mass, 0.0, 1e-15) << c;
        for (int l = 1; l <= 6; ++l) {
            const double expected =
                l % 2 == 1 ? 0.0
                           : 3.0 * kSphereVolume * std::pow(focal, l / 2) / ((l + 1) * (l + 3));
            EXPECT_NEAR(r.obs.q[l - 1], expected, 1e-14 * moment_scale(c, l))
                << "c = " << c << ", Q_" << l;
        }
        expect_split_zero(r.obs);
    }
}

// (2, 0, 0.6): f = 1 - u^2 - 0.2 cos(pi u/2) - 0.6 cos(3 pi u/2), even in u,
// with the neck at u = 0.  Each half has V = pi * integral_0^1 f du = 2 pi/3,
// and its centre of mass c * integral u f / integral f = 3/4 + 16/(5 pi^2).
TEST(ObservablesClosedForm, SymmetricTwoBulgeShapeSplitsIntoEqualHalves) {
    const core_result_t r = observe({2.0, 0.0, 0.6}, 236.0);
    ASSERT_EQ(r.status, VORN_STATUS_OK);
    const double z_half = 0.75 + 16.0 / (5.0 * kPi * kPi);
    EXPECT_NEAR(r.obs.volume, kSphereVolume, 1e-14);
    ASSERT_EQ(r.obs.neck_found, 1);
    EXPECT_NEAR(r.obs.z_neck, 0.0, 1e-12);
    EXPECT_NEAR(r.obs.r_neck, std::sqrt(0.1), 1e-12);
    EXPECT_NEAR(r.obs.volume_left, 2.0 * kPi / 3.0, 1e-14);
    EXPECT_NEAR(r.obs.volume_right, 2.0 * kPi / 3.0, 1e-14);
    EXPECT_NEAR(r.obs.fraction_left, 0.5, 1e-14);
    EXPECT_NEAR(r.obs.fraction_right, 0.5, 1e-14);
    EXPECT_NEAR(r.obs.mass_left, 118.0, 1e-11);
    EXPECT_NEAR(r.obs.mass_right, 118.0, 1e-11);
    EXPECT_NEAR(r.obs.z_left, -z_half, 1e-14);
    EXPECT_NEAR(r.obs.z_right, z_half, 1e-14);
    EXPECT_NEAR(r.obs.r12, 2.0 * z_half, 1e-14);
    for (const int l : {1, 3, 5}) {
        EXPECT_NEAR(r.obs.q[l - 1], 0.0, 1e-14 * moment_scale(2.0, l)) << "Q_" << l;
    }
}

// ---------------------------------------------------------------------------
// Independent quadratures
// ---------------------------------------------------------------------------

struct shape_case_t {
    const char *name;
    params_t params;
};

const shape_case_t kShapes[] = {
    {"asymmetric, necked", {2.0, 0.4, 0.3}},
    {"asymmetric, one bulge", {1.5, 0.25}},
    {"four coefficients", {1.6, 0.1, 0.2, 0.05, 0.03}},
    {"not star-convex", {1.883, -0.298, 0.636, 0.201, -0.212, 0.149}},
    {"oblate", {0.8, 0.0, -0.1}},
    {"six coefficients", {2.4, 0.2, 0.5, 0.1, -0.05, 0.02, 0.01}},
};

TEST(ObservablesQuadrature, MomentsMatchSimpsonOnTheSampledProfile) {
    for (const shape_case_t &shape : kShapes) {
        const core_result_t r = observe(shape.params);
        ASSERT_EQ(r.status, VORN_STATUS_OK) << shape.name << ": " << trimmed(r.message);
        const moments_t reference = simpson_of_sampled_profile(shape.params, 40001);
        const double c = shape.params[0];
        // The a2 rule: the volume is that of the unit sphere for every shape.
        EXPECT_NEAR(r.obs.volume, kSphereVolume, 1e-14) << shape.name;
        EXPECT_NEAR(r.obs.volume, reference[0], 1e-11) << shape.name;
        EXPECT_NEAR(r.obs.z_center_of_mass, reference[1] / reference[0], 1e-11 * c) << shape.name;
        EXPECT_NEAR(r.obs.z_center_of_mass, 0.0, 1e-14 * c) << shape.name;
        for (int l = 1; l <= 6; ++l) {
            EXPECT_NEAR(r.obs.q[l - 1], reference[l], 1e-11 * moment_scale(c, l))
                << shape.name << ", Q_" << l;
        }
    }
}

TEST(ObservablesQuadrature, FragmentsMatchSimpsonOnEachSideOfTheNeck) {
    int necked = 0;
    for (const shape_case_t &shape : kShapes) {
        const core_result_t r = observe(shape.params, 236.0);
        ASSERT_EQ(r.status, VORN_STATUS_OK) << shape.name;
        double z_neck = 0.0;
        double r_neck = 0.0;
        bool found = false;
        vpm::compute_vorn_neck_s(shape.params, z_neck, r_neck, found);
        ASSERT_EQ(r.obs.neck_found, found ? 1 : 0) << shape.name;
        if (!found) {
            expect_split_zero(r.obs);
            continue;
        }
        ++necked;
        EXPECT_TRUE(same_bits(r.obs.z_neck, z_neck)) << shape.name;
        EXPECT_TRUE(same_bits(r.obs.r_neck, r_neck)) << shape.name;

        const double c = shape.params[0];
        const double u_neck = (z_neck - vpm::compute_vorn_z_shift_f(shape.params)) / c;
        const fragment_reference_t left = simpson_fragment(shape.params, -1.0, u_neck, 20000);
        const fragment_reference_t right = simpson_fragment(shape.params, u_neck, 1.0, 20000);
        EXPECT_NEAR(r.obs.volume_left, left.volume, 1e-12) << shape.name;
        EXPECT_NEAR(r.obs.volume_right, right.volume, 1e-12) << shape.name;
        EXPECT_NEAR(r.obs.z_left, left.z_center, 1e-12 * c) << shape.name;
        EXPECT_NEAR(r.obs.z_right, right.z_center, 1e-12 * c) << shape.name;
        EXPECT_NEAR(r.obs.r12, right.z_center - left.z_center, 2e-12 * c) << shape.name;

        // The parts make up the whole: volumes add up, and the fragments'
        // centres of mass balance about the shape's (at 0).
        EXPECT_NEAR(r.obs.volume_left + r.obs.volume_right, r.obs.volume, 1e-14) << shape.name;
        EXPECT_NEAR(r.obs.fraction_left + r.obs.fraction_right, 1.0, 1e-14) << shape.name;
        EXPECT_NEAR(r.obs.fraction_left, r.obs.volume_left / kSphereVolume, 1e-14) << shape.name;
        EXPECT_NEAR(r.obs.volume_left * r.obs.z_left + r.obs.volume_right * r.obs.z_right, 0.0,
                    1e-13 * c)
            << shape.name;
        EXPECT_LT(r.obs.z_left, r.obs.z_neck) << shape.name;
        EXPECT_GT(r.obs.z_right, r.obs.z_neck) << shape.name;
    }
    EXPECT_GE(necked, 3) << "the table must exercise the split";
}

double decaying_amplitude(std::size_t i) { return 0.3 / static_cast<double>(i); }
double flat_amplitude(std::size_t) { return 0.02; }
// Only a82 .. a101: sin(50 pi u) and its neighbours at full strength.
double top_heavy_amplitude(std::size_t i) { return i >= 80 ? 0.06 : 0.0; }

// The node counts are chosen for vectors of 100 entries: the library's
// moments must agree to 1e-12 (relative to V c^l) with a composite rule of 32
// panels of 128 nodes, which resolves the profile many times over, and so
// must the fragments.
TEST(ObservablesQuadrature, LongVectorsHaveConverged) {
    struct family_t {
        const char *name;
        params_t base;
        double (*amplitude)(std::size_t);
        std::uint64_t seed;
    };
    const family_t families[] = {
        {"decaying", {1.9}, decaying_amplitude, 11},
        {"flat", {1.9}, flat_amplitude, 12},
        {"top-heavy", {1.9}, top_heavy_amplitude, 13},
        {"necked, flat", {2.6, 0.0, 0.5}, flat_amplitude, 14},
        {"necked, top-heavy", {2.6, 0.0, 0.5}, top_heavy_amplitude, 15},
    };
    int necked = 0;
    for (const family_t &family : families) {
        const std::vector<params_t> shapes =
            valid_long_shapes(family.seed, 2, family.base, family.amplitude);
        ASSERT_EQ(shapes.size(), 2u) << family.name;
        for (const params_t &params : shapes) {
            const core_result_t r = observe(params);
            ASSERT_EQ(r.status, VORN_STATUS_OK) << family.name;
            const moments_t reference = composite_gauss(params, 32);
            const double c = params[0];
            EXPECT_NEAR(r.obs.volume, kSphereVolume, 1e-13) << family.name;
            EXPECT_NEAR(reference[0], kSphereVolume, 1e-13) << family.name;
            EXPECT_NEAR(r.obs.z_center_of_mass, 0.0, 1e-13 * c) << family.name;
            for (int l = 1; l <= 6; ++l) {
                EXPECT_NEAR(r.obs.q[l - 1], reference[l], 1e-12 * moment_scale(c, l))
                    << family.name << ", c = " << c << ", Q_" << l;
            }
            if (r.obs.neck_found == 0) {
                continue;
            }
            ++necked;
            const double u_neck = (r.obs.z_neck - vpm::compute_vorn_z_shift_f(params)) / c;
            const fragment_reference_t left = composite_gauss_fragment(params, -1.0, u_neck, 32);
            const fragment_reference_t right = composite_gauss_fragment(params, u_neck, 1.0, 32);
            EXPECT_NEAR(r.obs.volume_left, left.volume, 1e-12 * kSphereVolume) << family.name;
            EXPECT_NEAR(r.obs.volume_right, right.volume, 1e-12 * kSphereVolume) << family.name;
            EXPECT_NEAR(r.obs.z_left, left.z_center, 1e-12 * c) << family.name;
            EXPECT_NEAR(r.obs.z_right, right.z_center, 1e-12 * c) << family.name;
        }
    }
    EXPECT_GE(necked, 3) << "the families must exercise the split";
}

// ---------------------------------------------------------------------------
// Symmetry
// ---------------------------------------------------------------------------

TEST(ObservablesSymmetry, ReflectionSymmetricShapesHaveNoOddMoments) {
    const params_t table[] = {
        {2.0, 0.0, 0.6},
        {1.5, 0.0, 0.2, 0.0, 0.05},
        {3.0, 0.0, 0.5, 0.0, -0.1},
        {0.8, 0.0, -0.1},
    };
    for (const params_t &params : table) {
        const core_result_t r = observe(params);
        ASSERT_EQ(r.status, VORN_STATUS_OK);
        const double c = params[0];
        EXPECT_NEAR(r.obs.z_center_of_mass, 0.0, 1e-15 * c);
        for (const int l : {1, 3, 5}) {
            EXPECT_NEAR(r.obs.q[l - 1], 0.0, 1e-14 * moment_scale(c, l)) << c << ", Q_" << l;
        }
    }
}

// Negating a3, a5, ... mirrors the shape through z = 0: V and the even moments
// stay, the odd moments change sign, the fragments trade places.
TEST(ObservablesSymmetry, MirroredShapeFlipsOddMomentsAndSwapsFragments) {
    for (const shape_case_t &shape : kShapes) {
        const core_result_t a = observe(shape.params);
        const core_result_t b = observe(mirrored(shape.params));
        ASSERT_EQ(a.status, VORN_STATUS_OK) << shape.name;
        ASSERT_EQ(b.status, VORN_STATUS_OK) << shape.name;
        const double c = shape.params[0];
        EXPECT_NEAR(b.obs.volume, a.obs.volume, 1e-14) << shape.name;
        for (int l = 1; l <= 6; ++l) {
            const double sign = l % 2 == 1 ? -1.0 : 1.0;
            EXPECT_NEAR(b.obs.q[l - 1], sign * a.obs.q[l - 1], 1e-14 * moment_scale(c, l))
                << shape.name << ", Q_" << l;
        }
        ASSERT_EQ(b.obs.neck_found, a.obs.neck_found) << shape.name;
        if (a.obs.neck_found == 1) {
            EXPECT_NEAR(b.obs.z_neck, -a.obs.z_neck, 1e-10 * c) << shape.name;
            EXPECT_NEAR(b.obs.volume_left, a.obs.volume_right, 1e-10) << shape.name;
            EXPECT_NEAR(b.obs.z_left, -a.obs.z_right, 1e-10 * c) << shape.name;
            EXPECT_NEAR(b.obs.r12, a.obs.r12, 1e-10 * c) << shape.name;
        }
    }
}

// The C entry's result, with the message buffer checked for overruns.
struct c_result_t {
    vorn_observables_t obs;
    int status = -1;
    std::string message;
};

c_result_t observe_c(const double *params, int n_params, double mass_number, int msg_len) {
    c_result_t r;
    std::memset(&r.obs, 0x5a, sizeof r.obs);
    std::vector<char> msg(static_cast<std::size_t>(std::max(msg_len, 1)) + 8, '#');
    r.status = vorn_compute_observables(params, n_params, mass_number, &r.obs, msg_len,
                                        msg_len > 0 ? msg.data() : nullptr);
    if (msg_len > 0) {
        r.message = msg.data();
        EXPECT_EQ(msg[static_cast<std::size_t>(msg_len)], '#') << "wrote past msg_len";
    }
    return r;
}

// ---------------------------------------------------------------------------
// Mass number
// ---------------------------------------------------------------------------

TEST(ObservablesMassNumber, MassesScaleWithTheMassNumberAndNothingElseMoves) {
    const params_t params = {2.0, 0.4, 0.3};
    const core_result_t base = observe(params, 1.0);
    ASSERT_EQ(base.status, VORN_STATUS_OK);
    ASSERT_EQ(base.obs.neck_found, 1);
    for (const double mass_number : {236.0, 252.5, 1e-300, 4.0}) {
        const core_result_t r = observe(params, mass_number);
        ASSERT_EQ(r.status, VORN_STATUS_OK);
        EXPECT_EQ(r.obs.mass_left, mass_number * r.obs.fraction_left) << mass_number;
        EXPECT_EQ(r.obs.mass_right, mass_number * r.obs.fraction_right) << mass_number;
        EXPECT_NEAR(r.obs.mass_left + r.obs.mass_right, mass_number,
                    1e-14 * std::fabs(mass_number))
            << mass_number;
        vorn_observables_t without_masses = r.obs;
        without_masses.mass_left = base.obs.mass_left;
        without_masses.mass_right = base.obs.mass_right;
        expect_identical(without_masses, base.obs);
    }
}

// A mass number that is not a positive, finite count of nucleons is refused
// before the shape is looked at (even a shape that would fail itself), with
// status 3, its value in the message and a zero record, in the core and
// through the C entry.
TEST(ObservablesMassNumber, NonFiniteOrNonPositiveMassNumberIsRefused) {
    const struct {
        double mass_number;
        const char *shown;
    } rows[] = {{kNaN, "NaN"},
                {std::numeric_limits<double>::infinity(), "Infinity"},
                {-std::numeric_limits<double>::infinity(), "-Infinity"},
                {0.0, "0.0000E+00"},
                {-0.0, "0.0000E+00"},
                {-5.0, "-5.0000E+00"},
                {-std::numeric_limits<double>::denorm_min(), "-4.9407-324"}};
    const params_t two_bulges = {2.0, 0.4, 0.3};
    const params_t unusable = {0.0};
    for (const auto &row : rows) {
        for (const params_t *params : {&two_bulges, &unusable}) {
            const core_result_t r = observe(*params, row.mass_number);
            EXPECT_EQ(r.status, VORN_STATUS_INVALID_PARAMS) << row.shown;
            EXPECT_EQ(trimmed(r.message).rfind("Mass number must be finite and positive, got: ", 0), 0u)
                << trimmed(r.message);
            EXPECT_NE(trimmed(r.message).find(row.shown), std::string::npos) << trimmed(r.message);
            EXPECT_TRUE(all_bytes_zero(r.obs)) << row.shown;
            const c_result_t c = observe_c(params->data(), static_cast<int>(params->size()),
                                           row.mass_number, VORN_MESSAGE_CAPACITY + 1);
            EXPECT_EQ(c.status, VORN_STATUS_INVALID_PARAMS) << row.shown;
            EXPECT_EQ(c.message, trimmed(r.message));
            EXPECT_TRUE(all_bytes_zero(c.obs)) << row.shown;
        }
    }
}

// ---------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------

// The message a failing shape must carry: that of the grid builder or the
// validation run on the same 1001 points.
std::pair<std::int32_t, std::string> validation_verdict(const params_t &params) {
    vpm::rho_z_grid_t grid;
    std::int32_t status = -1;
    std::string msg(kMessageLength, '#');
    const std::span<char> text(msg.data(), msg.size());
    vpm::compute_rho_z_grid_s(params, 1001, grid, status, text);
    if (status == VORN_STATUS_OK) {
        bool valid = false;
        vpm::validate_rho_grid_s(grid, params, valid, status, text);
    }
    return {status, msg};
}

struct failure_case_t {
    const char *name;
    params_t params;
    std::int32_t status;
    std::string message;
};

const failure_case_t kFailures[] = {
    {"empty", {}, VORN_STATUS_INVALID_PARAMS, "Empty parameter array"},
    {"c = 0", {0.0, 0.1}, VORN_STATUS_INVALID_PARAMS,
     "Elongation c must be positive, got:   0.0000E+00"},
    {"c = 1e-10", {1e-10}, VORN_STATUS_INVALID_PARAMS,
     "Elongation c must be positive, got:   1.0000E-10"},
    {"profile negative inside", {1.0, 0.0, 1.0}, VORN_STATUS_INVALID_GRID,
     "Invalid shape: rho <= 0 at z =  -1.8400E-01, rho =   0.0000E+00"},
    {"beak at the tips", {1.0, 0.0, -0.3}, VORN_STATUS_BEAK,
     "Shape too close to beak singularity: f_min =  7.424E-04 < threshold =  1.000E-03 at u = "
     "-0.999"},
    {"NaN elongation", {kNaN}, VORN_STATUS_INVALID_GRID, ""},
};

TEST(ObservablesFailure, FailingShapeReportsTheValidationAndZeros) {
    for (const failure_case_t &row : kFailures) {
        const core_result_t r = observe(row.params);
        EXPECT_EQ(r.status, row.status) << row.name;
        if (!row.message.empty()) {
            EXPECT_EQ(trimmed(r.message), row.message) << row.name;
        }
        const auto [status, message] = validation_verdict(row.params);
        EXPECT_EQ(r.status, status) << row.name;
        EXPECT_EQ(r.message, message) << row.name << ": same text, same blank padding";
        EXPECT_TRUE(all_bytes_zero(r.obs)) << row.name;
    }
}

// Star convexity is not asked for: a shape the pipeline rejects with status 2
// still has its observables.
TEST(ObservablesFailure, StarConvexityIsNotRequired) {
    const params_t params = {1.883, -0.298, 0.636, 0.201, -0.212, 0.149};
    double z_shift = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    char msg[kMessageLength + 1];
    ASSERT_EQ(vorn_compute_shape(params.data(), static_cast<int>(params.size()), 1001, &z_shift,
                                 &top, &bottom, sizeof msg, msg),
              VORN_STATUS_NOT_STAR_CONVEX);
    const core_result_t r = observe(params);
    EXPECT_EQ(r.status, VORN_STATUS_OK);
    EXPECT_NEAR(r.obs.volume, kSphereVolume, 1e-14);
    EXPECT_EQ(r.obs.neck_found, 1);
}

TEST(ObservablesFailure, ShortMessageTextReceivesTheStartOfTheMessage) {
    std::string buffer(12, '#');
    vorn_observables_t obs;
    std::int32_t status = -1;
    vpm::compute_vorn_observables_s({}, 236.0, obs, status,
                                    std::span<char>(buffer.data(), buffer.size()));
    EXPECT_EQ(status, VORN_STATUS_INVALID_PARAMS);
    EXPECT_EQ(buffer, "Empty parame");

    buffer.assign(12, '#');
    const params_t sphere = {1.0};
    vpm::compute_vorn_observables_s(sphere, 236.0, obs, status,
                                    std::span<char>(buffer.data(), buffer.size()));
    EXPECT_EQ(status, VORN_STATUS_OK);
    EXPECT_EQ(buffer, std::string(12, ' '));
}

// ---------------------------------------------------------------------------
// C entry
// ---------------------------------------------------------------------------

TEST(ObservablesCEntry, SuccessDeliversTheCoreResultAndAnEmptyMessage) {
    for (const shape_case_t &shape : kShapes) {
        const c_result_t c = observe_c(shape.params.data(), static_cast<int>(shape.params.size()),
                                       236.0, VORN_MESSAGE_CAPACITY + 1);
        const core_result_t core = observe(shape.params, 236.0);
        EXPECT_EQ(c.status, VORN_STATUS_OK) << shape.name;
        EXPECT_EQ(c.message, "") << shape.name;
        expect_identical(c.obs, core.obs);
    }
}

TEST(ObservablesCEntry, FailureZeroesTheStructAndHandsOverTheMessage) {
    for (const failure_case_t &row : kFailures) {
        const c_result_t c = observe_c(row.params.data(), static_cast<int>(row.params.size()),
                                       236.0, VORN_MESSAGE_CAPACITY + 1);
        const core_result_t core = observe(row.params);
        EXPECT_EQ(c.status, row.status) << row.name;
        EXPECT_EQ(c.message, trimmed(core.message)) << row.name;
        EXPECT_TRUE(all_bytes_zero(c.obs)) << row.name;
    }
}

TEST(ObservablesCEntry, EmptyVectorIsNotReadAndReportsStatus3) {
    for (const int n_params : {0, -3}) {
        const c_result_t c = observe_c(nullptr, n_params, 236.0, 64);
        EXPECT_EQ(c.status, VORN_STATUS_INVALID_PARAMS);
        EXPECT_EQ(c.message, "Empty parameter array");
        EXPECT_TRUE(all_bytes_zero(c.obs));
    }
}

TEST(ObservablesCEntry, MessageIsCutToTheCallersBuffer) {
    const params_t params = {1.0, 0.0, 1.0};
    const int n = static_cast<int>(params.size());
    EXPECT_EQ(observe_c(params.data(), n, 236.0, 8).message, "Invalid");
    EXPECT_EQ(observe_c(params.data(), n, 236.0, 1).message, "");
    const c_result_t silent = observe_c(params.data(), n, 236.0, 0);  // msg is NULL
    EXPECT_EQ(silent.status, VORN_STATUS_INVALID_GRID);
    EXPECT_TRUE(all_bytes_zero(silent.obs));
}

}  // namespace
