// Signed distance to the shape's surface: global bracket by the nearest
// vertex, then safeguarded Newton on the continuous meridian.
#include "surface_distance.hpp"

#include <vorn_parameterization.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn_micro_mod::detail {

namespace {

// Vertices of the meridian, equally spaced in t: fine enough that the nearest
// vertex and its two neighbours bracket the global closest point of every
// valid shape (their spacing is below 0.02 R0 for c <= 3).
constexpr std::size_t meridian_vertices = 384;
// Newton steps on the closest point (from the parabola's start, two or three).
constexpr int max_closest_point_steps = 30;
// Newton step below which the closest point counts as found: convergence is
// quadratic, so the point after a step of 1e-8 is good to about 1e-16.
constexpr double closest_point_tolerance = 1e-8;
// rho below which the second derivative takes its tip value 0 (rho is odd
// in t about a tip, and the general formula is 0/0 there).
constexpr double tip_rho = 1e-9;

}  // namespace

bool is_sphere(std::span<const double> params) noexcept {
    if (params.empty() || params[0] != 1.0) {
        return false;
    }
    return std::all_of(params.begin() + 1, params.end(), [](double a) { return a == 0.0; });
}

bool is_reflection_symmetric(std::span<const double> params) noexcept {
    for (std::size_t k = 1; k < params.size(); k += 2) {
        if (params[k] != 0.0) {
            return false;
        }
    }
    return true;
}

shape_surface_t::shape_surface_t(std::span<const double> params)
    : params_(params.begin(), params.end()),
      c_(params[0]),
      z_shift_(vorn_parameterization_mod::compute_vorn_z_shift_f(params)),
      sphere_(is_sphere(params)),
      symmetric_(is_reflection_symmetric(params)) {
    // A mirror-symmetric shape has its centre of mass at its centre; exactly
    // 0 keeps the fields at the nodes mirror-symmetric to the bit.
    if (symmetric_) {
        z_shift_ = 0.0;
    }
    vertex_rho_.resize(meridian_vertices + 1);
    vertex_z_.resize(meridian_vertices + 1);
    rho_max_ = 0.0;
    circumscribed_radius_ = 0.0;
    for (std::size_t i = 0; i <= meridian_vertices; ++i) {
        const double t = std::numbers::pi * static_cast<double>(i) / meridian_vertices;
        const meridian_point_t p = at(t);
        vertex_rho_[i] = p.rho;
        vertex_z_[i] = p.z;
        rho_max_ = std::max(rho_max_, p.rho);
        circumscribed_radius_ = std::max(circumscribed_radius_, std::hypot(p.rho, p.z));
    }
}

meridian_point_t shape_surface_t::at(double t, bool with_curvature) const noexcept {
    const double sin_t = std::sin(t);
    const double cos_t = std::cos(t);
    const double u = -cos_t;
    double f = 0.0;
    double f_u = 0.0;
    double f_uu = 0.0;
    vorn_parameterization_mod::compute_vorn_f_and_derivatives_s(params_, u, f, &f_u,
                                                                with_curvature ? &f_uu : nullptr);
    // u_t = sin t, u_tt = cos t
    const double f_t = f_u * sin_t;
    const double f_tt = (f_uu * sin_t * sin_t) + (f_u * cos_t);
    meridian_point_t p{};
    p.z = (c_ * u) + z_shift_;
    p.z_t = c_ * sin_t;
    p.z_tt = c_ * cos_t;
    p.rho = std::sqrt(std::max(f, 0.0) / c_);
    if (p.rho > tip_rho) {
        // rho^2 = f / c: 2 rho rho_t = f_t / c, rho rho_tt + rho_t^2 = f_tt / (2c)
        p.rho_t = f_t / (2.0 * c_ * p.rho);
        p.rho_tt = ((f_tt / (2.0 * c_)) - (p.rho_t * p.rho_t)) / p.rho;
    } else {
        // At a tip f ~ f_u (u -/+ 1) ~ f_u t^2 / 2 (bottom), rho ~ t sqrt(|f_u| / 2c).
        const double slope = std::sqrt(std::fabs(f_u) / (2.0 * c_));
        p.rho_t = (cos_t > 0.0) ? slope : -slope;
        p.rho_tt = 0.0;
    }
    return p;
}

std::size_t shape_surface_t::nearest_vertex(double rho, double z) const noexcept {
    std::size_t best = 0;
    double best_d2 = INFINITY;
    for (std::size_t i = 0; i <= meridian_vertices; ++i) {
        const double d2 = squared_vertex_distance(rho, z, i);
        if (d2 < best_d2) {
            best_d2 = d2;
            best = i;
        }
    }
    return best;
}

double shape_surface_t::squared_vertex_distance(double rho, double z, std::size_t i) const noexcept {
    const double dr = vertex_rho_[i] - rho;
    const double dz = vertex_z_[i] - z;
    return (dr * dr) + (dz * dz);
}

double shape_surface_t::parabola_minimum(double rho, double z, std::size_t i) const noexcept {
    const double step = std::numbers::pi / meridian_vertices;
    const double t = step * static_cast<double>(i);
    if (i == 0 || i == meridian_vertices) {
        return t;  // a tip: Newton starts there
    }
    // The parabola through the squared distances at the vertex and its two
    // neighbours: its vertex is within O(step^3) of the closest point.
    const double before = squared_vertex_distance(rho, z, i - 1);
    const double at_vertex = squared_vertex_distance(rho, z, i);
    const double after = squared_vertex_distance(rho, z, i + 1);
    const double curvature = before - (2.0 * at_vertex) + after;
    return (curvature > 0.0) ? t + (0.5 * step * (before - after) / curvature) : t;
}

surface_point_t shape_surface_t::closest_unit(double rho, double z) const noexcept {
    const std::size_t i = nearest_vertex(rho, z);
    const double step = std::numbers::pi / meridian_vertices;
    const double lo = (i == 0) ? 0.0 : step * static_cast<double>(i - 1);
    const double hi = (i == meridian_vertices) ? std::numbers::pi : step * static_cast<double>(i + 1);
    double t = std::clamp(parabola_minimum(rho, z, i), lo, hi);
    meridian_point_t p = at(t);
    for (int k = 0; k < max_closest_point_steps; ++k) {
        const double d_rho = p.rho - rho;
        const double d_z = p.z - z;
        // half the first and second derivatives of the squared distance
        const double g = (d_rho * p.rho_t) + (d_z * p.z_t);
        const double h = (p.rho_t * p.rho_t) + (p.z_t * p.z_t) + (d_rho * p.rho_tt) + (d_z * p.z_tt);
        // Without positive curvature of the squared distance the minimum
        // lies towards the bracket end downhill.
        const double proposal = (h > 0.0) ? t - (g / h) : ((g > 0.0) ? lo : hi);
        const double next = std::clamp(proposal, lo, hi);
        const bool done = std::fabs(next - t) <= closest_point_tolerance;
        t = next;
        p = at(t);
        if (done) {
            break;
        }
    }
    const double tangent = std::hypot(p.rho_t, p.z_t);
    surface_point_t s{};
    s.normal_rho = p.z_t / tangent;
    s.normal_z = -p.rho_t / tangent;
    const double d_rho = rho - p.rho;
    const double d_z = z - p.z;
    const double length = std::hypot(d_rho, d_z);
    const bool inside = (d_rho * s.normal_rho) + (d_z * s.normal_z) < 0.0;
    s.distance = inside ? -length : length;
    s.t = t;
    return s;
}

surface_point_t shape_surface_t::closest(double rho, double z, double radius) const noexcept {
    if (sphere_) {
        const double r = std::hypot(rho, z);
        // At the centre every direction is normal; the fields' gradients vanish there.
        const double nr = (r > 0.0) ? rho / r : 1.0;
        const double nz = (r > 0.0) ? z / r : 0.0;
        return {r - radius, nr, nz, std::acos(std::clamp(-nz, -1.0, 1.0))};
    }
    surface_point_t s = closest_unit(rho / radius, z / radius);
    s.distance *= radius;
    return s;
}

}  // namespace vorn_micro_mod::detail
