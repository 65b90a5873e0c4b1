// Fission observables of a shape of uniform density, lengths in R0, the shape
// placed with its centre of mass at z = 0 (z = c u + z_shift):
//
//   V       = pi * integral rho^2 dz                   (4 pi/3 by the a2 rule)
//   z_cm    = (pi / V) * integral z rho^2 dz           (0 by the choice of z_shift)
//   Q_l     = integral over the volume of r^l P_l(cos theta), l = 1..6,
//
// and, when the shape has a neck, the volume and centre of mass on each side
// of it.  r^l P_l(cos theta) is a homogeneous polynomial in z and s^2 (s the
// distance from the axis), so its integral over the disc of radius rho at
// height z is a polynomial in z and rho^2 (disc_moment_coefficient below), and
// each observable is a one-dimensional integral over u, with dz = c du, done
// by Gauss-Legendre quadrature.  The integrands are polynomials in u and
// rho^2 = f(u)/c, and f is 1 - u^2 less a trigonometric sum: smooth across the
// whole of [-1, 1], tips included (no square root of f is ever integrated), so
// the error of the quadrature falls exponentially with the node count.
//
// Arithmetic order: the sums run over the node pairs, outermost first, the
// node +x before -x; every expression is written in the order it is
// evaluated.  Do not regroup.
#include "constants.hpp"
#include "gauss_legendre.hpp"
#include "grid_internal.hpp"
#include "message_text.hpp"
#include "neck_internal.hpp"
#include "profile_internal.hpp"

#include <vorn_parameterization.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <type_traits>

namespace vorn_parameterization_mod {

namespace {

// The grid that decides whether the shape is usable is the neck finder's
// default grid, so both judge the shape on the same points and the neck is
// located on that very grid instead of a second one.
constexpr std::int32_t validation_grid_points = detail::default_neck_grid_points;

// Highest multipole order reported: Q_1 .. Q_6.
constexpr std::size_t max_order = 6;
static_assert(std::extent_v<decltype(vorn_observables_t::q)> == max_order);

// Node counts.  The profile of a vector of 100 entries contains frequencies up
// to 50 pi in u (sin(50 pi u)), and the slice integral of Q_l holds powers of
// rho^2 up to rho^(2 (floor(l/2) + 1)), so the Q_6 integrand carries f^4 with
// frequencies up to 200 pi.  An n-node rule integrates cos(w u) to the
// rounding level once 2n exceeds w by a margin that grows like w^(1/3): the
// 384-node rule does so (error below 2e-15) up to w = 650 > 200 pi.
// Measured against a 2000-node rule on 300 valid random shapes of 100 entries
// (coefficients decaying as 1/k, flat at 0.02, and concentrated on a82..a101),
// relative to V c^l:
//   320 nodes: Q_6 off by 8e-8;  352 nodes: every Q_l within 7e-16.
// 384 keeps a margin of 32 nodes beyond the first converged count.
constexpr std::size_t whole_shape_nodes = 384;
// Each fragment needs only its volume and first moment, that is f itself (up
// to 50 pi), on an interval at most as long as the whole shape.  Over the
// whole of [-1, 1] 96 nodes miss V by 5e-10 and 128 are at the rounding level
// (4e-16; cos(w u) within 2e-15 up to w = 192 > 50 pi); on the sides of the
// necks of 300 random shapes 96 already are.
constexpr std::size_t fragment_nodes = 128;

constexpr const auto &whole_shape_rule = detail::gauss_legendre_rule<whole_shape_nodes>;
constexpr const auto &fragment_rule = detail::gauss_legendre_rule<fragment_nodes>;

// ---------------------------------------------------------------------------
// Disc integrals of the solid harmonics
// ---------------------------------------------------------------------------

// r^l P_l(cos theta) = sum over k = 0..floor(l/2) of
//     (-1)^k l! / (4^k (k!)^2 (l - 2k)!) z^(l-2k) s^(2k),
// and the integral of s^(2k) over the disc of radius rho is
// pi rho^(2k+2) / (k + 1).  So the slice integral of r^l P_l is
//     pi * sum over k of d(l, k) z^(l-2k) w^(k+1),  w = rho^2,
// with d(l, k) the coefficient returned here.  Every d(l, k) for l <= 6 is a
// dyadic rational (1/4, 3/4, 3/2, 1/8, 5/2, 5/8, 15/4, 15/8, 5/64, ...), so
// the table holds them exactly.
constexpr double disc_moment_coefficient(std::size_t l, std::size_t k) noexcept {
    double factorial_l = 1.0;
    for (std::size_t j = 2; j <= l; ++j) {
        factorial_l *= static_cast<double>(j);
    }
    double denominator = static_cast<double>(k + 1);
    for (std::size_t j = 0; j < k; ++j) {
        denominator *= 4.0;
    }
    for (std::size_t j = 2; j <= k; ++j) {
        denominator *= static_cast<double>(j) * static_cast<double>(j);
    }
    for (std::size_t j = 2; j <= l - 2 * k; ++j) {
        denominator *= static_cast<double>(j);
    }
    const double magnitude = factorial_l / denominator;
    return k % 2 == 0 ? magnitude : -magnitude;
}

// Most terms of one order: k = 0 .. max_order/2.
constexpr std::size_t max_terms = max_order / 2 + 1;

using disc_table_t = std::array<std::array<double, max_terms>, max_order + 1>;

constexpr disc_table_t make_disc_table() noexcept {
    disc_table_t table{};
    for (std::size_t l = 0; l <= max_order; ++l) {
        for (std::size_t k = 0; 2 * k <= l; ++k) {
            table[l][k] = disc_moment_coefficient(l, k);
        }
    }
    return table;
}

constexpr disc_table_t disc_table = make_disc_table();
// The slices of Q_2 and Q_6: pi (z^2 w - w^2/4) and
// pi (z^6 w - 15/4 z^4 w^2 + 15/8 z^2 w^3 - 5/64 w^4).
static_assert(disc_table[2][0] == 1.0 && disc_table[2][1] == -0.25);
static_assert(disc_table[6][1] == -3.75 && disc_table[6][2] == 1.875 &&
              disc_table[6][3] == -5.0 / 64.0);

// The slice integrals, divided by pi, of r^l P_l for l = 0..6 at height z
// with w = rho^2 (l = 0 is the area w itself).
using moments_t = std::array<double, max_order + 1>;

moments_t slice_moments(double z, double w) noexcept {
    std::array<double, max_order + 1> z_power{};
    z_power[0] = 1.0;
    for (std::size_t j = 1; j <= max_order; ++j) {
        z_power[j] = z_power[j - 1] * z;
    }
    std::array<double, max_terms + 1> w_power{};
    w_power[0] = 1.0;
    for (std::size_t j = 1; j <= max_terms; ++j) {
        w_power[j] = w_power[j - 1] * w;
    }
    moments_t slice{};
    for (std::size_t l = 0; l <= max_order; ++l) {
        double sum = 0.0;
        for (std::size_t k = 0; 2 * k <= l; ++k) {
            sum = sum + (disc_table[l][k] * z_power[l - 2 * k]) * w_power[k + 1];
        }
        slice[l] = sum;
    }
    return slice;
}

// ---------------------------------------------------------------------------
// The shape along its axis
// ---------------------------------------------------------------------------

// The shape placed with its centre of mass at the origin: z = c u + z_shift.
struct placement_t {
    detail::profile_series_t series;
    double c = 0.0;
    double z_shift = 0.0;

    [[nodiscard]] double z_at(double u) const noexcept { return c * u + z_shift; }

    // rho^2 = f(u)/c where f is positive; a validated shape is positive inside,
    // and the clip keeps a stray negative value near a tip from counting.
    [[nodiscard]] double rho_squared_at(double u) const noexcept {
        return std::max(series.f(u), 0.0) / c;
    }
};

// V and Q_1..Q_6 over the whole shape: u from -1 to 1, dz = c du.
struct whole_shape_t {
    double volume = 0.0;
    std::array<double, max_order> q{};
};

whole_shape_t integrate_whole_shape(const placement_t &shape) noexcept {
    moments_t sum{};
    for (const detail::gauss_legendre_pair_t &pair : whole_shape_rule) {
        for (const double u : {pair.node, -pair.node}) {
            const moments_t slice = slice_moments(shape.z_at(u), shape.rho_squared_at(u));
            for (std::size_t l = 0; l <= max_order; ++l) {
                sum[l] = sum[l] + pair.weight * slice[l];
            }
        }
    }
    const double scale = detail::pi * shape.c;
    whole_shape_t whole;
    whole.volume = scale * sum[0];
    for (std::size_t l = 1; l <= max_order; ++l) {
        whole.q[l - 1] = scale * sum[l];
    }
    return whole;
}

// Volume and centre of mass of the part of the shape between u_lo and u_hi.
struct fragment_t {
    double volume = 0.0;
    double z_center = 0.0;
};

fragment_t integrate_fragment(const placement_t &shape, double u_lo, double u_hi) noexcept {
    // The rule on [-1, 1] mapped onto [u_lo, u_hi].
    const double half_width = 0.5 * (u_hi - u_lo);
    const double middle = 0.5 * (u_lo + u_hi);
    double area_sum = 0.0;
    double moment_sum = 0.0;
    for (const detail::gauss_legendre_pair_t &pair : fragment_rule) {
        for (const double x : {pair.node, -pair.node}) {
            const double u = middle + half_width * x;
            const double w = shape.rho_squared_at(u);
            area_sum = area_sum + pair.weight * w;
            moment_sum = moment_sum + pair.weight * (shape.z_at(u) * w);
        }
    }
    // Each side of a neck holds one of the two bulges that bound it, so its
    // volume is positive and the division is safe.
    fragment_t fragment;
    fragment.volume = ((detail::pi * shape.c) * half_width) * area_sum;
    fragment.z_center = moment_sum / area_sum;
    return fragment;
}

// The split of the shape at its neck, written into the split fields.
// z_neck and r_neck are those of compute_vorn_neck_s on its default grid.
void split_at_neck(const placement_t &shape, double z_neck, double r_neck, double volume,
                   double mass_number, vorn_observables_t &observables) noexcept {
    const double u_neck = (z_neck - shape.z_shift) / shape.c;
    const fragment_t left = integrate_fragment(shape, -1.0, u_neck);
    const fragment_t right = integrate_fragment(shape, u_neck, 1.0);

    observables.neck_found = 1;
    observables.z_neck = z_neck;
    observables.r_neck = r_neck;
    observables.volume_left = left.volume;
    observables.volume_right = right.volume;
    observables.fraction_left = left.volume / volume;
    observables.fraction_right = right.volume / volume;
    observables.mass_left = mass_number * observables.fraction_left;
    observables.mass_right = mass_number * observables.fraction_right;
    observables.z_left = left.z_center;
    observables.z_right = right.z_center;
    observables.r12 = right.z_center - left.z_center;
}

// A nucleus has a positive, finite number of nucleons; anything else would
// come back as NaN, infinite or negative fragment masses that look like
// results.  Checked before any work, with status 3 like the other unusable
// arguments.
bool mass_number_usable(double mass_number, std::int32_t &status,
                        std::span<char> error_msg) noexcept {
    if (std::isfinite(mass_number) && mass_number > 0.0) {
        return true;
    }
    status = VORN_STATUS_INVALID_PARAMS;
    detail::message_builder_t()
        .text("Mass number must be finite and positive, got: ")
        .scientific12(mass_number)
        .assign_to(error_msg);
    return false;
}

}  // namespace

void compute_vorn_observables_s(std::span<const double> params, double mass_number,
                                vorn_observables_t &observables, std::int32_t &status,
                                std::span<char> error_msg) {
    // Every byte, padding included, so that a failed call leaves nothing but zeros.
    std::memset(&observables, 0, sizeof observables);
    status = VORN_STATUS_OK;
    detail::fill_blanks(error_msg);
    if (!mass_number_usable(mass_number, status, error_msg)) {
        return;
    }

    std::optional<double> neck_estimate;
    {
        rho_z_grid_t grid;
        if (!detail::fill_valid_grid(params, validation_grid_points, grid, status, error_msg)) {
            return;
        }
        neck_estimate = detail::neck_grid_estimate(grid);
    }  // the grid has done its work: released before the quadrature

    const placement_t shape{detail::profile_series_t(params), params[0],
                            compute_vorn_z_shift_f(params)};
    const whole_shape_t whole = integrate_whole_shape(shape);
    observables.volume = whole.volume;
    observables.z_center_of_mass = whole.q[0] / whole.volume;
    for (std::size_t l = 0; l < max_order; ++l) {
        observables.q[l] = whole.q[l];
    }
    if (neck_estimate.has_value()) {
        double z_neck = 0.0;
        double r_neck = 0.0;
        detail::refine_neck(params, *neck_estimate, validation_grid_points, z_neck, r_neck);
        split_at_neck(shape, z_neck, r_neck, whole.volume, mass_number, observables);
    }  // a single bulge: no fragments, the split fields stay 0
}

}  // namespace vorn_parameterization_mod
