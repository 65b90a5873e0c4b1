// Collective inertia of the shape coordinates in the Werner-Wheeler
// approximation (irrotational, incompressible flow of a uniform fluid; K. T. R.
// Davies, A. J. Sierk and J. R. Nix, Phys. Rev. C 13, 2385 (1976)).
//
// The fluid moves in layers: a slice at z keeps its volume below it, so the
// axial velocity is v_z = sum_i A_i(z) dq_i/dt with
//   A_i(z) = -(1/rho^2) d/dq_i integral_{z_min}^{z} rho^2 dz'   (z fixed),
// and incompressibility gives v_rho = -(rho/2) dv_z/dz.  The kinetic energy
// (1/2) sum M_ij dq_i/dt dq_j/dt then has
//   M_ij = pi rho_m integral rho^2 [A_i A_j + rho^2 A_i' A_j' / 8] dz.
//
// Everything is written in u = (z - z_shift)/c, where rho^2 = f(u)/c and the
// volume below z is Phi(u) = integral_{-1}^{u} f du'.  At fixed z the
// coordinate moves u (through z_shift and, for c, the scale; the moving
// lower tip adds nothing, rho^2 being 0 there), so
//   c:     A_c = z/c = u + z_shift/c,          f A_c' = f/c;
//   a_n:   A_n = -c r_n + d z_shift/d a_n,     f A_n' = -(d_n f - r_n f'),
// with d_n f = df/da_n at fixed u (the basis function of a_n and, for even n,
// the a2 it moves through volume conservation), r_n = Phi_n/f and
// Phi_n = integral_{-1}^{u} d_n f du' (0 at both tips: the volume is
// conserved).  The primes are d/dz.  In units of M R0^2, rho_m = 3M/(4 pi),
//   M_ij = (3/4) integral_{-1}^{1} [f A_i A_j + (f A_i')(f A_j') / (8c)] du.
//
// Every d_n f is a single sine or cosine, so Phi_n is integrated in closed
// form.  It is taken from the nearer tip, as 2 sin^2(omega delta/2)/omega with
// delta the distance to that tip, which keeps its relative precision where
// both Phi_n and f vanish (Phi_n like delta^2, f like delta).  The integrand
// is analytic on [-1, 1]; the Gauss-Legendre rule is doubled until two
// successive results agree.
#include "constants.hpp"
#include "grid_internal.hpp"
#include "message_text.hpp"
#include "neck_internal.hpp"
#include "nucleus_checks.hpp"
#include "shape_functionals_internal.hpp"

#include <vorn_parameterization.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorn_parameterization_mod {

namespace {

// The shape is judged on the grid the observables and the energy use, so the
// three accept and reject the same shapes.
constexpr std::int32_t validation_grid_points = detail::default_neck_grid_points;

// Agreement of two successive rules that counts as converged, relative to the
// largest element of the tensor.
constexpr double converged_relative = 1e-12;
// The first rule and the largest the doubling goes to (each node costs one
// profile evaluation and a sine per coordinate: 4096 nodes are well under a
// millisecond for a few coordinates).
constexpr std::size_t first_rule_nodes = 128;
constexpr std::size_t max_rule_nodes = 4096;

// M R0^2 in hbar^2/MeV for a nucleus of A nucleons: A m_u c^2 R0^2 / (hbar c)^2.
// CODATA 2018: atomic mass unit m_u c^2 = 931.49410242 MeV, hbar c =
// 197.3269804 MeV fm.
constexpr double atomic_mass_unit_mev = 931.49410242;
constexpr double hbar_c_mev_fm = 197.3269804;

// One named coordinate: how the shape responds to it at fixed u.
struct coordinate_t {
    bool elongation = false;  // q = c
    bool cosine = false;      // a_(2i): cos((i - 1/2) pi u); a_(2i+1): sin(i pi u)
    double omega = 0.0;       // (i - 1/2) pi or i pi
    double tip_sign = 0.0;    // +-1: the basis next to u = -1 is tip_sign sin(omega delta)
    double da2 = 0.0;         // d a2 / d a_n (even n), 0 for odd n
    double dshift = 0.0;      // d z_shift / d a_n (odd n), 0 for even n
};

// Index k of the vector is c (k = 0) or a_(k+2).
coordinate_t describe_coordinate(std::int32_t index, double c) noexcept {
    coordinate_t q;
    if (index == 0) {
        q.elongation = true;
        return q;
    }
    const std::int32_t n = index + 2;
    const std::int32_t i = n / 2;
    const double alternating = (i % 2 == 0) ? 1.0 : -1.0;  // (-1)^i
    if (n % 2 == 0) {
        q.cosine = true;
        q.omega = detail::cosine_factor(i);
        q.tip_sign = -alternating;  // cos((i - 1/2) pi (delta - 1)) = (-1)^(i+1) sin(omega delta)
        q.da2 = alternating / static_cast<double>(2 * i - 1);
    } else {
        q.omega = detail::sine_factor(i);
        q.tip_sign = alternating;  // sin(i pi (delta - 1)) = (-1)^i sin(omega delta)
        q.dshift = c * detail::three_over_two_pi * (-alternating) / static_cast<double>(i);
    }
    return q;
}

// 2 sin^2(omega delta / 2) / omega = integral_0^delta sin(omega t) dt.
double tip_integral(double omega, double delta) noexcept {
    const double half = std::sin(0.5 * omega * delta);
    return 2.0 * (half * half) / omega;
}

// The profile at one node with the per-coordinate terms of the integrand.
struct node_terms_t {
    std::array<double, vorn_inertia_coordinate_capacity> a{};       // A_i
    std::array<double, vorn_inertia_coordinate_capacity> fa_slope{};  // f A_i'
    double f = 0.0;
};

class flow_field_t {
public:
    flow_field_t(std::span<const double> params, std::span<const std::int32_t> coordinates) noexcept
        : params_(params), c_(params[0]), shift_over_c_(compute_vorn_z_shift_f(params) / params[0]),
          count_(coordinates.size()) {
        for (std::size_t k = 0; k < count_; ++k) {
            coordinates_[k] = describe_coordinate(coordinates[k], c_);
        }
    }

    [[nodiscard]] double c() const noexcept { return c_; }
    [[nodiscard]] std::size_t count() const noexcept { return count_; }

    void at(double u, node_terms_t &out) const noexcept {
        double f = 0.0;
        double df = 0.0;
        compute_vorn_f_and_derivatives_s(params_, u, f, &df);
        out.f = f;
        // The volume below u is taken from the nearer tip: sigma = +1 from
        // u = -1, -1 from u = +1 (where Phi = -integral_u^1).
        const double sigma = u <= 0.0 ? 1.0 : -1.0;
        const double delta = 1.0 - std::fabs(u);
        const double a2_basis = std::cos(detail::half_pi * u);
        const double a2_tip = tip_integral(detail::half_pi, delta);  // cos(pi u/2) from either tip
        for (std::size_t k = 0; k < count_; ++k) {
            const coordinate_t &q = coordinates_[k];
            if (q.elongation) {
                out.a[k] = u + shift_over_c_;
                out.fa_slope[k] = f / c_;
                continue;
            }
            const double basis = q.cosine ? std::cos(q.omega * u) : std::sin(q.omega * u);
            const double d_f = -basis - q.da2 * a2_basis;
            const double phi = sigma * -(basis_tip_integral(q, sigma, delta) + q.da2 * a2_tip);
            const double ratio = phi / f;
            out.a[k] = -c_ * ratio + q.dshift;
            out.fa_slope[k] = -(d_f - ratio * df);
        }
    }

private:
    // Integral of the basis between the nearer tip and u (from -1 when
    // sigma = 1, from u to +1 when sigma = -1): with S = tip_integral(omega,
    // delta), the cosine gives (-1)^(i+1) S on both sides (it is even about
    // each tip), the sine sigma (-1)^i S (odd about each).
    static double basis_tip_integral(const coordinate_t &q, double sigma, double delta) noexcept {
        const double s = tip_integral(q.omega, delta);
        return q.cosine ? q.tip_sign * s : sigma * q.tip_sign * s;
    }

    std::span<const double> params_;
    double c_;
    double shift_over_c_;
    std::size_t count_;
    std::array<coordinate_t, vorn_inertia_coordinate_capacity> coordinates_{};
};

// The upper triangle of M (row-major, n x n) by one rule, mirrored.
void integrate_inertia(const flow_field_t &flow, detail::rule_span_t rule, std::span<double> m) noexcept {
    const std::size_t n = flow.count();
    std::fill(m.begin(), m.end(), 0.0);
    const double slope_factor = 1.0 / (8.0 * flow.c());
    node_terms_t terms;
    for (const detail::gauss_legendre_pair_t &pair : rule) {
        for (const double u : {pair.node, -pair.node}) {
            flow.at(u, terms);
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t j = i; j < n; ++j) {
                    const double integrand = terms.f * (terms.a[i] * terms.a[j]) +
                                             slope_factor * (terms.fa_slope[i] * terms.fa_slope[j]);
                    m[i * n + j] = m[i * n + j] + pair.weight * integrand;
                }
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i; j < n; ++j) {
            m[i * n + j] = 0.75 * m[i * n + j];
            m[j * n + i] = m[i * n + j];
        }
    }
}

bool tensors_agree(std::span<const double> a, std::span<const double> b) noexcept {
    double scale = 0.0;
    double difference = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        scale = std::max(scale, std::fabs(b[k]));
        difference = std::max(difference, std::fabs(a[k] - b[k]));
    }
    return difference <= converged_relative * scale;
}

// M by rules doubled from first_rule_nodes until two successive ones agree;
// false when the largest still disagree.
bool converged_inertia(const flow_field_t &flow, std::span<double> m) noexcept {
    const std::size_t entries = m.size();
    double_array_t finer(entries);
    integrate_inertia(flow, detail::rule_of(first_rule_nodes), m);
    for (std::size_t nodes = 2 * first_rule_nodes; nodes <= max_rule_nodes; nodes *= 2) {
        const detail::rule_span_t rule = detail::rule_of(nodes);
        if (rule.empty()) {
            continue;  // a count without a rule: the next doubling has one
        }
        integrate_inertia(flow, rule, finer.span());
        const bool agreed = tensors_agree(m, finer.span());
        std::copy(finer.span().begin(), finer.span().end(), m.begin());
        if (agreed) {
            return true;
        }
    }
    return false;
}

constexpr std::string_view msg_bad_coordinates =
    "Coordinates must be distinct indices of entries of the parameter vector (0: c, 1: a3, ...)";
constexpr std::string_view msg_short_inertia = "Inertia array holds fewer than n^2 values";

// Distinct indices of entries the vector has (at most the series' 100).
bool usable_coordinates(std::span<const double> params, std::span<const std::int32_t> coordinates,
                        std::size_t capacity, std::int32_t &status, std::span<char> error_msg) noexcept {
    const auto entries = static_cast<std::int64_t>(
        std::min<std::size_t>(params.size(), vorn_inertia_coordinate_capacity));
    bool usable = !coordinates.empty() && coordinates.size() <= vorn_inertia_coordinate_capacity;
    for (std::size_t k = 0; usable && k < coordinates.size(); ++k) {
        usable = coordinates[k] >= 0 && coordinates[k] < entries &&
                 std::find(coordinates.begin(), coordinates.begin() + static_cast<std::ptrdiff_t>(k),
                           coordinates[k]) == coordinates.begin() + static_cast<std::ptrdiff_t>(k);
    }
    if (!usable) {
        status = VORN_STATUS_INVALID_PARAMS;
        detail::assign_message(error_msg, msg_bad_coordinates);
        return false;
    }
    if (capacity < coordinates.size() * coordinates.size()) {
        status = VORN_STATUS_INVALID_PARAMS;
        detail::assign_message(error_msg, msg_short_inertia);
        return false;
    }
    return true;
}

}  // namespace

double compute_vorn_inertia_unit_f(double mass_number, double r0) noexcept {
    const double radius = r0 * std::cbrt(mass_number);
    return mass_number * atomic_mass_unit_mev * (radius * radius) / (hbar_c_mev_fm * hbar_c_mev_fm);
}

void compute_vorn_inertia_s(std::span<const double> params, std::span<const std::int32_t> coordinates,
                            double mass_number, double r0, std::span<double> inertia,
                            std::span<double> inertia_hbar2_mev, std::int32_t &status,
                            std::span<char> error_msg) noexcept {
    std::fill(inertia.begin(), inertia.end(), 0.0);
    std::fill(inertia_hbar2_mev.begin(), inertia_hbar2_mev.end(), 0.0);
    status = VORN_STATUS_OK;
    detail::fill_blanks(error_msg);
    // The nucleus and the coordinates first: cheap, and the caller's mistake
    // whatever the shape.
    if (!detail::positive_finite(mass_number, "Mass number", status, error_msg) ||
        !detail::within_bounds(mass_number, "Mass number", 0.0, 2.0 * detail::max_nucleon_number, status,
                               error_msg) ||
        !detail::usable_radius_constant(r0, status, error_msg)) {
        return;
    }
    if (!usable_coordinates(params, coordinates, inertia.size(), status, error_msg)) {
        return;
    }
    {
        rho_z_grid_t grid;
        if (!detail::fill_valid_grid(params, validation_grid_points, grid, status, error_msg)) {
            return;
        }
    }  // released before the quadrature
    const std::size_t entries = coordinates.size() * coordinates.size();
    const std::span<double> m = inertia.first(entries);
    if (!converged_inertia(flow_field_t(params, coordinates), m)) {
        std::fill(m.begin(), m.end(), 0.0);
        status = VORN_STATUS_INVALID_PARAMS;
        detail::message_builder_t()
            .text("Inertia quadrature does not converge (shape too flat, elongated or sharp), c = ")
            .scientific12(params[0])
            .assign_to(error_msg);
        return;
    }
    const double unit = compute_vorn_inertia_unit_f(mass_number, r0);
    for (std::size_t k = 0; k < std::min(entries, inertia_hbar2_mev.size()); ++k) {
        inertia_hbar2_mev[k] = m[k] * unit;
    }
}

}  // namespace vorn_parameterization_mod
