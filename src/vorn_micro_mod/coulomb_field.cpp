// Coulomb field of a uniformly charged axially symmetric shape.
#include "coulomb_field.hpp"

#include "woods_saxon_parameters.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace vorn_micro_mod::detail {

namespace {

// Gauss-Legendre points on each side of the closest point; with the sinh
// grading the line integral is good to about 1e-10 relative (checked against
// the sphere's closed form in the tests).
constexpr int coulomb_points_per_side = 24;
// Multipoles l = 0..max_multipole, used beyond far_zone_factor times the
// circumscribed radius: the series' terms fall at least as (1 / 1.15)^l,
// below 3e-15 at the last one.  A term costs a few flops, the line integral
// 48 meridian points and elliptic integrals: most nodes outside the
// circumscribed sphere are far enough.
constexpr int max_multipole = 240;
constexpr double far_zone_factor = 1.15;
// -ln of the relative size at which multipole terms are left out (1e-16).
constexpr double series_cut = 36.85;
// Gauss-Legendre panels in t of the moments' line integral (the line
// integral's rule on each): r^240 near a tip (a peak about 0.1 wide in t)
// is resolved to rounding.
constexpr int moment_panels = 16;
// Smallest grading width in t: a node on the surface itself still gets a
// finite map (the integrand is bounded there, only its derivative is not).
constexpr double min_grading_width = 1e-6;
// AGM iterations are done when c_n falls below this fraction of a_n.
constexpr double agm_tolerance = 1e-17;
constexpr int max_agm_steps = 40;

struct gauss_rule_t {
    std::vector<double> x;  // on [0, 1]
    std::vector<double> w;
};

gauss_rule_t make_gauss_legendre(int n) {
    gauss_rule_t rule;
    rule.x.resize(static_cast<std::size_t>(n));
    rule.w.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
        double derivative = 1.0;
        for (int step = 0; step < 100; ++step) {
            double p0 = 1.0;
            double p1 = x;
            for (int k = 2; k <= n; ++k) {
                const double p2 = (((2.0 * k - 1.0) * x * p1) - ((k - 1.0) * p0)) / k;
                p0 = p1;
                p1 = p2;
            }
            derivative = n * ((x * p1) - p0) / ((x * x) - 1.0);
            const double dx = p1 / derivative;
            x -= dx;
            if (std::fabs(dx) < 1e-16) {
                break;
            }
        }
        const auto at = static_cast<std::size_t>(i);
        rule.x[at] = 0.5 * (1.0 - x);
        rule.w[at] = 1.0 / ((1.0 - x * x) * derivative * derivative);  // (2 / ...) / 2 on [0, 1]
    }
    return rule;
}

// The line integral's rule, built once and shared read-only.
const gauss_rule_t &line_rule() {
    static const gauss_rule_t rule = make_gauss_legendre(coulomb_points_per_side);
    return rule;
}

struct elliptic_t {
    double k;                   // K(m)
    double difference_over_m;   // ((2 - m) K(m) - 2 E(m)) / m
};

// K(m) and ((2 - m) K - 2 E) / m by the arithmetic-geometric mean, with
// c_(n+1) = c_n^2 / (4 a_(n+1)) so that nothing cancels for small m:
// (2 - m) K - 2 E = K sum_(n>=1) 2^n c_n^2.
elliptic_t complete_elliptic(double m) noexcept {
    double a = 1.0;
    double b = std::sqrt(1.0 - m);
    double c2 = m;
    double sum = 0.0;
    double power = 1.0;
    for (int step = 0; step < max_agm_steps; ++step) {
        const double a_next = 0.5 * (a + b);
        const double c = c2 / (4.0 * a_next);
        b = std::sqrt(a * b);
        a = a_next;
        power *= 2.0;
        c2 = c * c;
        sum += power * c2;
        if (c <= agm_tolerance * a) {
            break;
        }
    }
    const double k = std::numbers::pi / (2.0 * a);
    return {k, (m > 0.0) ? k * sum / m : 0.0};
}

// Half of (r' - r).n' / |r - r'| integrated over the azimuth, times rho' dt,
// at the meridian point p for the field point (rho, z).
double meridian_integrand(const meridian_point_t &p, double rho, double z) noexcept {
    const double dz = p.z - z;
    const double sum_rho = rho + p.rho;
    const double a_plus_b = (sum_rho * sum_rho) + (dz * dz);
    const double m = 4.0 * rho * p.rho / a_plus_b;
    const elliptic_t e = complete_elliptic(std::fmin(m, 1.0));
    const double scale = 4.0 / std::sqrt(a_plus_b);
    const double i0 = scale * e.k;
    const double i1 = scale * e.difference_over_m;
    return 0.5 * p.rho * ((((p.rho * p.z_t) - (dz * p.rho_t)) * i0) - (rho * p.z_t * i1));
}

// integral of the integrand over t from t0 to t0 + sign * length, graded
// towards t0 with width delta.
double graded_side(const shape_surface_t &surface, double rho, double z, double t0,
                   double length, double sign, double delta) noexcept {
    if (length <= 0.0) {
        return 0.0;
    }
    const gauss_rule_t &rule = line_rule();
    const double span = std::asinh(length / delta);
    double sum = 0.0;
    for (std::size_t i = 0; i < rule.x.size(); ++i) {
        // sinh and cosh of s from one exponential
        const double e = std::exp(rule.x[i] * span);
        const double t = t0 + (sign * delta * 0.5 * (e - (1.0 / e)));
        const double jacobian = delta * span * 0.5 * (e + (1.0 / e));
        sum += rule.w[i] * jacobian * meridian_integrand(surface.at(t, false), rho, z);
    }
    return sum;
}


// The three-term recurrence P_(l+1) = ((2l + 1) x P_l - l P_(l-1)) / (l + 1)
// and the moments' 1 / (l + 3), without divisions in the loops; built once,
// shared read-only.
struct legendre_table_t {
    std::array<double, max_multipole + 1> times_x{};     // (2l + 1) / (l + 1)
    std::array<double, max_multipole + 1> times_previous{};  // l / (l + 1)
    std::array<double, max_multipole + 1> moment_factor{};   // 1 / (l + 3)
};

const legendre_table_t &legendre_table() noexcept {
    static const legendre_table_t table = [] {
        legendre_table_t t;
        for (std::size_t l = 0; l < t.times_x.size(); ++l) {
            const double dl = static_cast<double>(l);
            t.times_x[l] = (2.0 * dl + 1.0) / (dl + 1.0);
            t.times_previous[l] = dl / (dl + 1.0);
            t.moment_factor[l] = 1.0 / (dl + 3.0);
        }
        return t;
    }();
    return table;
}

// integral over the shape of h_l = r^l P_l(cos theta), l = 0..max_multipole.
// h_l is harmonic and homogeneous of degree l, so div(r h_l) = (l + 3) h_l
// and Gauss' theorem leaves a line integral along the meridian:
//   M_l = 2 pi / (l + 3) integral dt rho (rho z_t - z rho_t) h_l.
std::vector<double> shape_moments(const shape_surface_t &surface) {
    const gauss_rule_t &along = line_rule();
    std::vector<double> moments(static_cast<std::size_t>(max_multipole) + 1, 0.0);
    const double panel = std::numbers::pi / moment_panels;
    for (int k = 0; k < moment_panels; ++k) {
        for (std::size_t i = 0; i < along.x.size(); ++i) {
            const meridian_point_t m = surface.at(panel * (k + along.x[i]), false);
            const double r = std::hypot(m.rho, m.z);
            const double x = (r > 0.0) ? m.z / r : 1.0;
            double power = along.w[i] * panel * 2.0 * std::numbers::pi * m.rho *
                           ((m.rho * m.z_t) - (m.z * m.rho_t));
            const legendre_table_t &table = legendre_table();
            double previous = 0.0;
            double current = 1.0;  // P_l(x), by the three-term recurrence
            for (std::size_t l = 0; l < moments.size(); ++l) {
                moments[l] += power * current * table.moment_factor[l];
                const double next = (table.times_x[l] * x * current) - (table.times_previous[l] * previous);
                previous = current;
                current = next;
                power *= r;
            }
        }
    }
    return moments;
}

}  // namespace

coulomb_source_t::coulomb_source_t(const shape_surface_t &surface)
    : surface_(&surface),
      moments_(shape_moments(surface)),
      far_radius_(far_zone_factor * surface.circumscribed_radius()) {}

double coulomb_source_t::line_integral(double rho, double z) const noexcept {
    const surface_point_t closest = surface_->closest(rho, z, 1.0);
    const meridian_point_t p = surface_->at(closest.t);
    const double speed = std::hypot(p.rho_t, p.z_t);
    const double delta = std::fmax(std::fabs(closest.distance) / speed, min_grading_width);
    const double t0 = closest.t;
    return graded_side(*surface_, rho, z, t0, std::numbers::pi - t0, 1.0, delta) +
           graded_side(*surface_, rho, z, t0, t0, -1.0, delta);
}

double coulomb_source_t::multipole_series(double rho, double z) const noexcept {
    const double r = std::hypot(rho, z);
    const double x = z / r;
    const double inverse_r = 1.0 / r;
    // |M_l P_l| / r^(l+1) <= (M_0 / r) (r_circ / r)^l: the terms past the
    // rounding of the monopole are left out.
    const double ratio = surface_->circumscribed_radius() * inverse_r;
    const auto needed = static_cast<std::size_t>(std::ceil(series_cut / -std::log(ratio))) + 1;
    const std::size_t terms = std::min(moments_.size(), needed);
    // sum_l M_l P_l(x) / r^(l+1), P_l by the recurrence on the fly
    const legendre_table_t &table = legendre_table();
    double previous = 1.0;
    double current = x;
    double inverse_power = inverse_r;
    double sum = moments_[0] * inverse_power;
    for (std::size_t l = 1; l < terms; ++l) {
        inverse_power *= inverse_r;
        sum += moments_[l] * current * inverse_power;
        const double next = (table.times_x[l] * x * current) - (table.times_previous[l] * previous);
        previous = current;
        current = next;
    }
    return sum;
}

double coulomb_source_t::volume_integral(double rho, double z) const noexcept {
    return (std::hypot(rho, z) > far_radius_) ? multipole_series(rho, z) : line_integral(rho, z);
}


void add_coulomb_field(const shape_surface_t &surface, const node_grid_t &grid, double charge_radius,
                       double other_protons, std::span<double> out) {
    const double charge = other_protons * elementary_charge_squared;
    const std::size_t n_rho = grid.rho.size();
    const double rc2 = charge_radius * charge_radius;
    // (Z - 1) e^2 / (4 pi R_c^3 / 3) * R_c^2 * (integral in units of R_c)
    const double density_scale = 3.0 * charge / (4.0 * std::numbers::pi * charge_radius);
    // The moments only where the closed form does not apply.
    const std::optional<coulomb_source_t> source =
        surface.sphere() ? std::nullopt : std::optional<coulomb_source_t>(std::in_place, surface);
    const bool mirror = surface.reflection_symmetric();
    for (std::size_t j = 0; j < axial_rows_to_compute(grid, mirror); ++j) {
        const std::size_t mj = mirror_row(grid, j);
        for (std::size_t k = 0; k < n_rho; ++k) {
            const double rho = grid.rho[k];
            const double z = grid.z[j];
            double v = 0.0;
            if (surface.sphere()) {
                const double r2 = (rho * rho) + (z * z);
                v = (r2 < rc2) ? charge / (2.0 * charge_radius) * (3.0 - r2 / rc2)
                               : charge / std::sqrt(r2);
            } else {
                v = density_scale * source->volume_integral(rho / charge_radius, z / charge_radius);
            }
            out[(j * n_rho) + k] += v;
            if (mirror && mj != j) {
                out[(mj * n_rho) + k] += v;
            }
        }
    }
}

}  // namespace vorn_micro_mod::detail
