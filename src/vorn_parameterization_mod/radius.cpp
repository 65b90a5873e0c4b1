// Spherical radius R(theta) about the origin: the root of
//     F(R) = R sin(theta) - rho(R cos(theta)) = 0
// by a bracketed Newton iteration that falls back to bisection whenever the
// Newton point leaves the bracket.  F < 0 inside the surface, F > 0 outside.
#include "constants.hpp"
#include "profile_internal.hpp"
#include "radius_internal.hpp"

#include <vorn_parameterization.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn_parameterization_mod {

namespace {

// Radius reported for a record without a usable shape: the sphere of equal volume.
constexpr double fallback_radius = 1.0;
// Pole cut: |cos theta| beyond this answers with a tip distance.
constexpr double pole_cut = 0.9999999999;
// The upper bracket end starts at this multiple of the larger tip distance and
// grows by the same factor until the residual there is positive.
constexpr double bracket_growth = 2.0;
constexpr int max_bracket_evaluations = 8;
// Fixed lower bracket end; the origin is taken to lie inside the surface.
constexpr double bracket_floor = 1e-10;
// Floor of the starting point.
constexpr double min_start_radius = 0.01;
constexpr int max_newton_evaluations = 50;
// Residual tolerance, scaled by max(1, R).
constexpr double residual_tolerance = 1e-12;
// Guard on |F'| for a Newton step and on the denominator of dR/dtheta.
constexpr double slope_guard = 1e-14;

// The ray at polar angle theta through the shape of a record.
struct ray_t {
    const detail::local_radius_t &shape;
    double cos_theta;
    double sin_theta;
};

double residual_at(const ray_t &ray, double radius) noexcept {
    double rho = 0.0;
    ray.shape.evaluate(ray.cos_theta * radius, rho, nullptr);
    return ray.sin_theta * radius - rho;
}

// Upper end of the bracket: the first of up to 8 doublings with a positive
// residual, or 2^8 times the start when none is.
double upper_bracket(const ray_t &ray, double larger_tip) noexcept {
    double r_hi = bracket_growth * larger_tip;
    for (int k = 0; k < max_bracket_evaluations; ++k) {
        if (residual_at(ray, r_hi) > 0.0) {
            break;
        }
        r_hi = bracket_growth * r_hi;
    }
    return r_hi;
}

struct root_t {
    double radius;
    double drho_dz;      // at the returned radius, valid when evaluated
    bool evaluated;      // drho_dz belongs to radius
};

root_t find_root(const ray_t &ray, double start, double r_hi) noexcept {
    double r_lo = bracket_floor;
    double radius = start;
    for (int evaluation = 1; evaluation <= max_newton_evaluations; ++evaluation) {
        double rho = 0.0;
        double drho_dz = 0.0;
        ray.shape.evaluate(ray.cos_theta * radius, rho, &drho_dz);
        const double residual = ray.sin_theta * radius - rho;
        if (std::fabs(residual) < residual_tolerance * std::max(1.0, radius)) {
            return {radius, drho_dz, true};
        }
        if (residual < 0.0) {
            r_lo = radius;
        } else {
            r_hi = radius;
        }
        const double slope = ray.sin_theta - ray.cos_theta * drho_dz;
        double next = 0.0;
        const bool has_newton_point = std::fabs(slope) > slope_guard;
        if (has_newton_point) {
            next = radius - residual / slope;
        }
        if (!has_newton_point || next <= r_lo || next >= r_hi) {
            next = (r_lo + r_hi) / 2.0;
        }
        radius = next;
    }
    // Out of evaluations: the last point is returned unevaluated.
    return {radius, 0.0, false};
}

}  // namespace

vorn_shape_t make_vorn_shape_f(std::span<const double> params, double z_shift) noexcept {
    vorn_shape_t shape;
    const std::size_t kept = std::min(params.size(), static_cast<std::size_t>(vorn_shape_capacity));
    shape.n_params = static_cast<std::int32_t>(kept);
    std::copy_n(params.begin(), kept, shape.params.begin());
    shape.z_shift = z_shift;
    return shape;
}

namespace {

std::span<const double> record_params(const vorn_shape_t &shape) noexcept {
    const std::int32_t n = std::clamp(shape.n_params, 0, vorn_shape_capacity);
    return {shape.params.data(), static_cast<std::size_t>(n)};
}

}  // namespace

detail::spherical_radius_t::spherical_radius_t(const vorn_shape_t &shape) noexcept
    : profile_(record_params(shape), shape.z_shift),
      usable_(shape.n_params > 0 && !(shape.params[0] <= min_elongation)),
      top_(shape.z_shift + shape.params[0]),
      bottom_(std::fabs(shape.z_shift - shape.params[0])) {}

void detail::spherical_radius_t::evaluate(double cos_theta, double &r,
                                          double &dr_dtheta) const noexcept {
    dr_dtheta = 0.0;
    if (!usable_) {
        r = fallback_radius;
        return;
    }
    // At the poles the ray runs along the axis and meets a tip.
    if (cos_theta > pole_cut) {
        r = top_;
        return;
    }
    if (cos_theta < -pole_cut) {
        r = bottom_;
        return;
    }
    const ray_t ray{profile_, cos_theta, std::sqrt(std::max(1.0 - cos_theta * cos_theta, 0.0))};

    const double r_hi = upper_bracket(ray, std::max(top_, bottom_));
    // Start from the blend in cos(theta) of the two tip distances.
    double start = 0.5 * ((1.0 + cos_theta) * top_ + (1.0 - cos_theta) * bottom_);
    start = std::max(start, min_start_radius);
    start = std::min(start, r_hi);

    const root_t root = find_root(ray, start, r_hi);
    r = root.radius;
    double drho_dz = root.drho_dz;
    if (!root.evaluated) {
        double rho = 0.0;
        profile_.evaluate(cos_theta * root.radius, rho, &drho_dz);
    }
    // Implicit derivative of R sin(theta) = rho(R cos(theta)) with respect to theta.
    const double denominator = ray.sin_theta - cos_theta * drho_dz;
    if (std::fabs(denominator) > slope_guard) {
        dr_dtheta = -root.radius * (cos_theta + ray.sin_theta * drho_dz) / denominator;
    }
}

void compute_vorn_radius_and_derivative_s(const vorn_shape_t &shape, double cos_theta, double &r,
                                          double &dr_dtheta) noexcept {
    detail::spherical_radius_t(shape).evaluate(cos_theta, r, dr_dtheta);
}

void compute_radius_vorn_with_zshift_s(std::span<const double> params, double cos_theta,
                                       double z_shift, double &r) noexcept {
    const vorn_shape_t shape = make_vorn_shape_f(params, z_shift);
    double scratch = 0.0;
    compute_vorn_radius_and_derivative_s(shape, cos_theta, r, scratch);
}

void compute_radius_at_theta_s(std::span<const double> params, double theta, double z_shift,
                               double &r) noexcept {
    compute_radius_vorn_with_zshift_s(params, std::cos(theta), z_shift, r);
}

void compute_vorn_radius_and_derivative_at_thetas_s(std::span<const double> params,
                                                    std::span<const double> thetas,
                                                    double z_shift, std::span<double> r,
                                                    std::span<double> dr_dtheta) noexcept {
    // One record, prepared once, serves every angle.
    const detail::spherical_radius_t radius(make_vorn_shape_f(params, z_shift));
    // Never write past the caller's output arrays.
    const std::size_t count = std::min({thetas.size(), r.size(), dr_dtheta.size()});
    for (std::size_t i = 0; i < count; ++i) {
        radius.evaluate(std::cos(thetas[i]), r[i], dr_dtheta[i]);
    }
}

}  // namespace vorn_parameterization_mod
