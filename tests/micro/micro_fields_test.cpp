// The pieces the levels are built from, each against an independent answer:
// the signed distance (sphere and spheroid closed forms, brute-force sampling
// of a necked shape), the Coulomb volume integral (the sphere's closed form,
// a direct 3-D quadrature and ray sums off the sphere) and the quadrature
// tables (orthonormality of the oscillator functions).
#include "coulomb_field.hpp"
#include "quadrature.hpp"
#include "surface_distance.hpp"

#include <vorn_parameterization.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using vorn_micro_mod::detail::shape_surface_t;

constexpr double pi = std::numbers::pi;

// The sphere through the general path: a coefficient of 1e-300 changes no
// bit of the profile but is not exactly 0, so no closed form is used.
const std::vector<double> general_sphere{1.0, 0.0, 1e-300};

struct point_t {
    double rho;
    double z;
};

const std::vector<point_t> probe_points{
    {0.0001, 0.0}, {0.3, 0.2}, {0.9, -0.1}, {0.999, 0.0}, {1.001, 0.0}, {0.2, 1.3},
    {1.5, -1.5},   {0.05, -2.4}, {0.7, 0.7}, {2.0, 0.1},  {0.01, 0.995}, {1.2, 1.4}};

// ---------------------------------------------------------------------------
// Signed distance
// ---------------------------------------------------------------------------

TEST(MicroSurfaceDistance, SphereIsRadialDistance) {
    for (const std::vector<double> &params : {std::vector<double>{1.0}, general_sphere}) {
        const shape_surface_t surface(params);
        for (const double radius : {1.0, 7.3}) {
            for (const point_t &p : probe_points) {
                const double r = std::hypot(p.rho, p.z) * radius;
                const auto s = surface.closest(p.rho * radius, p.z * radius, radius);
                EXPECT_NEAR(s.distance, r - radius, 1e-12 * radius) << p.rho << " " << p.z;
                EXPECT_NEAR(s.normal_rho, p.rho * radius / r, 1e-9);
                EXPECT_NEAR(s.normal_z, p.z * radius / r, 1e-9);
            }
        }
    }
}

// Brute force: the closest of many points of a curve, refined by golden
// section on its neighbourhood.
template <typename Curve>
double brute_force_distance(Curve curve, double t_min, double t_max, double rho, double z) {
    constexpr int samples = 200000;
    auto d2 = [&](double t) {
        const point_t q = curve(t);
        return (q.rho - rho) * (q.rho - rho) + (q.z - z) * (q.z - z);
    };
    const double step = (t_max - t_min) / samples;
    int best = 0;
    for (int i = 1; i <= samples; ++i) {
        if (d2(t_min + i * step) < d2(t_min + best * step)) {
            best = i;
        }
    }
    double lo = std::max(t_min, t_min + (best - 1) * step);
    double hi = std::min(t_max, t_min + (best + 1) * step);
    const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int k = 0; k < 100; ++k) {
        const double a = hi - golden * (hi - lo);
        const double b = lo + golden * (hi - lo);
        (d2(a) < d2(b) ? hi : lo) = (d2(a) < d2(b) ? b : a);
    }
    return std::sqrt(d2(0.5 * (lo + hi)));
}

TEST(MicroSurfaceDistance, SpheroidAgreesWithBruteForce) {
    // Without a4, a6, ... the profile is 1 - u^2: the spheroid of semi-axes c
    // (along z) and 1 / sqrt(c).
    for (const double c : {0.7, 1.5, 2.2}) {
        const shape_surface_t surface(std::vector<double>{c, 0.0, 0.0});
        auto ellipse = [c](double theta) {
            return point_t{std::sin(theta) / std::sqrt(c), -c * std::cos(theta)};
        };
        for (const point_t &p : probe_points) {
            const double inside = (p.rho * p.rho * c) + (p.z * p.z / (c * c)) < 1.0 ? -1.0 : 1.0;
            const double expected = inside * brute_force_distance(ellipse, 0.0, pi, p.rho, p.z);
            const auto s = surface.closest(p.rho, p.z, 1.0);
            EXPECT_NEAR(s.distance, expected, 1e-9) << "c = " << c << " at " << p.rho << " " << p.z;
            // The closest point r - l n lies on c rho^2 + z^2 / c^2 = 1, where n
            // is the direction of the gradient (c rho, z / c^2).
            const double rho_s = p.rho - s.distance * s.normal_rho;
            const double z_s = p.z - s.distance * s.normal_z;
            EXPECT_NEAR(c * rho_s * rho_s + z_s * z_s / (c * c), 1.0, 1e-9);
            const double g_rho = c * rho_s;
            const double g_z = z_s / (c * c);
            EXPECT_NEAR(s.normal_rho * g_z - s.normal_z * g_rho, 0.0, 1e-9 * std::hypot(g_rho, g_z));
            EXPECT_GT(s.normal_rho * g_rho + s.normal_z * g_z, 0.0);
        }
    }
}

TEST(MicroSurfaceDistance, NeckedShapeAgreesWithBruteForceSampling) {
    // Asymmetric, necked (neck radius 0.45 R0): points near the neck see both
    // fragments, points on the axis inside either.
    const std::vector<double> params{2.2, 0.15, 0.4, 0.02};
    const double z_shift = vorn_parameterization_mod::compute_vorn_z_shift_f(params);
    const double c = params[0];
    auto meridian = [&](double z) {
        double rho = 0.0;
        vorn_parameterization_mod::compute_rho_at_z_s(params, z, z_shift, rho);
        return point_t{rho, z};
    };
    const shape_surface_t surface(params);
    const std::vector<point_t> points{{0.0, 0.3},  {0.1, 0.33}, {0.6, 0.35}, {0.45, 0.3}, {0.3, -1.0},
                                      {0.05, 1.5}, {1.2, -0.5}, {0.0, 2.5},  {0.2, -2.3}, {0.9, 1.0}};
    for (const point_t &p : points) {
        double rho_at_z = 0.0;
        vorn_parameterization_mod::compute_rho_at_z_s(params, p.z, z_shift, rho_at_z);
        const double sign = p.rho < rho_at_z ? -1.0 : 1.0;
        const double expected = sign * brute_force_distance(meridian, z_shift - c, z_shift + c, p.rho, p.z);
        // Sampling in z is coarse at the tips (rho ~ sqrt): 1e-6 R0 there.
        EXPECT_NEAR(surface.closest(p.rho, p.z, 1.0).distance, expected, 1e-6) << p.rho << " " << p.z;
    }
}

// ---------------------------------------------------------------------------
// Coulomb volume integral  I(r) = integral over the shape of d^3r' / |r - r'|
// ---------------------------------------------------------------------------

double sphere_integral(double r) {
    // 2 pi (1 - r^2 / 3) inside, (4 pi / 3) / r outside (unit sphere)
    return r < 1.0 ? 2.0 * pi * (1.0 - r * r / 3.0) : 4.0 * pi / (3.0 * r);
}

TEST(MicroCoulomb, LineIntegralAndMultipolesReproduceTheSphere) {
    const shape_surface_t surface(general_sphere);
    const vorn_micro_mod::detail::coulomb_source_t source(surface);
    for (const point_t &p : probe_points) {
        const double r = std::hypot(p.rho, p.z);
        EXPECT_NEAR(source.line_integral(p.rho, p.z), sphere_integral(r), 1e-10 * sphere_integral(r))
            << p.rho << " " << p.z;
        if (r > source.far_radius()) {
            EXPECT_NEAR(source.multipole_series(p.rho, p.z), sphere_integral(r), 1e-13 * sphere_integral(r));
        }
    }
}

// Gauss-Legendre nodes and weights on [0, 1] (an independent copy).
void gauss_legendre(int n, std::vector<double> &x, std::vector<double> &w) {
    x.assign(static_cast<std::size_t>(n), 0.0);
    w.assign(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        double t = std::cos(pi * (i + 0.75) / (n + 0.5));
        double dp = 1.0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1.0;
            double p1 = t;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2.0 * k - 1.0) * t * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (t * p1 - p0) / (t * t - 1.0);
            t -= p1 / dp;
        }
        x[static_cast<std::size_t>(i)] = 0.5 * (t + 1.0);
        w[static_cast<std::size_t>(i)] = 1.0 / ((1.0 - t * t) * dp * dp);
    }
}

// Inside a convex body, I(r) = (1/2) integral dOmega L(Omega)^2 with L the
// distance from r to the surface along Omega: smooth, unlike 1 / |r - r'|.
double spheroid_ray_integral(double c, double rho, double z) {
    std::vector<double> x;
    std::vector<double> w;
    gauss_legendre(96, x, w);
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double theta = pi * x[i];
        for (std::size_t k = 0; k < x.size(); ++k) {
            const double phi = 2.0 * pi * x[k];
            const double dx = std::sin(theta) * std::cos(phi);
            const double dy = std::sin(theta) * std::sin(phi);
            const double dz = std::cos(theta);
            // c (x^2 + y^2) + z^2 / c^2 = 1 along (rho, 0, z) + L d
            const double c2 = c * c;
            const double qa = c * (dx * dx + dy * dy) + dz * dz / c2;
            const double qb = 2.0 * (c * rho * dx + z * dz / c2);
            const double qc = c * rho * rho + z * z / c2 - 1.0;
            const double length = (-qb + std::sqrt(qb * qb - 4.0 * qa * qc)) / (2.0 * qa);
            sum += w[i] * w[k] * 0.5 * length * length * std::sin(theta) * 2.0 * pi * pi;
        }
    }
    return sum;
}

// Outside, 1 / |r - r'| is smooth over the body: a plain product rule in
// (t, rho', phi') with z' = z_shift - c cos t.
double exterior_integral(const std::vector<double> &params, double rho, double z) {
    std::vector<double> x;
    std::vector<double> w;
    gauss_legendre(64, x, w);
    const double c = params[0];
    const double z_shift = vorn_parameterization_mod::compute_vorn_z_shift_f(params);
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = pi * x[i];
        const double zp = z_shift - c * std::cos(t);
        double edge = 0.0;
        vorn_parameterization_mod::compute_rho_at_z_s(params, zp, z_shift, edge);
        for (std::size_t j = 0; j < x.size(); ++j) {
            const double rp = edge * x[j];
            for (std::size_t k = 0; k < x.size(); ++k) {
                const double phi = pi * x[k];  // mirror symmetric in phi: twice [0, pi]
                const double d = std::sqrt(rho * rho + rp * rp - 2.0 * rho * rp * std::cos(phi) + (z - zp) * (z - zp));
                sum += w[i] * w[j] * w[k] * (pi * c * std::sin(t)) * (edge * rp) * (2.0 * pi) / d;
            }
        }
    }
    return sum;
}

TEST(MicroCoulomb, LineIntegralAgreesWithVolumeQuadratureOffTheSphere) {
    for (const double c : {0.8, 1.6}) {
        const shape_surface_t surface(std::vector<double>{c, 0.0, 0.0});
        const vorn_micro_mod::detail::coulomb_source_t source(surface);
        for (const point_t &p : {point_t{0.1, 0.2}, point_t{0.4, -0.3}, point_t{0.05, 0.6 * c}}) {
            EXPECT_NEAR(source.volume_integral(p.rho, p.z),
                        spheroid_ray_integral(c, p.rho, p.z), 1e-9)
                << "c = " << c << " inside at " << p.rho << " " << p.z;
        }
    }
    const std::vector<double> necked{2.2, 0.15, 0.4, 0.02};
    const shape_surface_t surface(necked);
    const vorn_micro_mod::detail::coulomb_source_t source(surface);
    // Near: the line integral; far: the multipole series.
    for (const point_t &p : {point_t{1.5, 0.3}, point_t{0.2, 3.0}, point_t{1.0, -1.8}, point_t{3.0, 2.5},
                             point_t{0.5, -4.0}}) {
        const double expected = exterior_integral(necked, p.rho, p.z);
        EXPECT_NEAR(source.volume_integral(p.rho, p.z), expected, 1e-8)
            << "necked, outside at " << p.rho << " " << p.z;
        EXPECT_NEAR(source.line_integral(p.rho, p.z), expected, 1e-8)
            << "necked, outside at " << p.rho << " " << p.z;
    }
}

// ---------------------------------------------------------------------------
// Quadrature tables
// ---------------------------------------------------------------------------

// The weighted oscillator functions are orthonormal over the nodes: the
// rules are exact for the products of two basis functions.
TEST(MicroQuadrature, OscillatorFunctionsAreOrthonormalOnTheNodes) {
    const auto &t = vorn_micro_mod::detail::default_oscillator_tables(12);
    for (int m = 0; m <= 12; ++m) {
        for (int n = 0; n <= 12; ++n) {
            double sum = 0.0;
            for (int j = 0; j < t.n_hermite; ++j) {
                sum += t.axial_row(m)[j] * t.axial_row(n)[j];
            }
            EXPECT_NEAR(sum, m == n ? 1.0 : 0.0, 1e-13) << m << " " << n;
        }
    }
    for (int lambda = 0; lambda <= 12; ++lambda) {
        for (int a = 0; 2 * a + lambda <= 12; ++a) {
            for (int b = 0; 2 * b + lambda <= 12; ++b) {
                double sum = 0.0;
                for (int k = 0; k < t.n_laguerre; ++k) {
                    sum += t.radial_row(lambda, a)[k] * t.radial_row(lambda, b)[k];
                }
                EXPECT_NEAR(sum, a == b ? 1.0 : 0.0, 1e-12) << lambda << " " << a << " " << b;
            }
        }
    }
}

}  // namespace
