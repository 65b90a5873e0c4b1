// The shape's surface as the Woods-Saxon fields see it: its meridian curve
// (rho(t), z(t)), t in [0, pi], with u = -cos t so that the curve is smooth
// through both tips, the centre of mass at the origin, in units of R0; and
// the signed distance l(r; R) from a point to the surface scaled to R
// (negative inside), with the outward normal at the closest point.
//
// A necked shape has several local minima of the distance; the global one is
// bracketed by the nearest of a fixed set of curve vertices and then found to
// rounding by Newton's method on the continuous curve.  For the sphere
// l = r - R exactly.
#ifndef VORN_MICRO_SURFACE_DISTANCE_HPP
#define VORN_MICRO_SURFACE_DISTANCE_HPP

#include <span>
#include <vector>

namespace vorn_micro_mod::detail {

struct meridian_point_t {
    double rho;
    double z;
    double rho_t;   // d rho / dt
    double z_t;     // d z / dt
    double rho_tt;  // d^2 rho / dt^2
    double z_tt;    // d^2 z / dt^2
};

struct surface_point_t {
    double distance;  // signed: negative inside, in the length unit of the query
    double normal_rho;  // outward unit normal at the closest point
    double normal_z;
    double t;           // curve parameter of the closest point
};

// Whether params is exactly the sphere: c = 1 and every coefficient 0.
bool is_sphere(std::span<const double> params) noexcept;

// Whether every odd coefficient a3 = params[1], a5 = params[3], ... is 0.
bool is_reflection_symmetric(std::span<const double> params) noexcept;

class shape_surface_t {
public:
    // params must pass the shape library's validation.
    explicit shape_surface_t(std::span<const double> params);

    [[nodiscard]] bool sphere() const noexcept { return sphere_; }
    // Whether every odd coefficient (a3, a5, ...) is 0: the shape is its own
    // mirror image about the centre of mass, and parity is conserved.
    [[nodiscard]] bool reflection_symmetric() const noexcept { return symmetric_; }
    // The curve at t; the second derivatives only with_curvature (they cost
    // the profile's second derivative), else 0.
    [[nodiscard]] meridian_point_t at(double t, bool with_curvature = true) const noexcept;

    // Closest point of the shape scaled to radius R to (rho, z) (all lengths
    // in the unit of R).
    [[nodiscard]] surface_point_t closest(double rho, double z, double radius) const noexcept;

    // Extent in units of R0 about the centre of mass.
    [[nodiscard]] double z_bottom() const noexcept { return z_shift_ - c_; }
    [[nodiscard]] double z_top() const noexcept { return z_shift_ + c_; }
    [[nodiscard]] double rho_max() const noexcept { return rho_max_; }
    // Largest distance of a vertex from the centre of mass (units of R0).
    [[nodiscard]] double circumscribed_radius() const noexcept { return circumscribed_radius_; }
    [[nodiscard]] double elongation() const noexcept { return c_; }

private:
    [[nodiscard]] surface_point_t closest_unit(double rho, double z) const noexcept;
    [[nodiscard]] std::size_t nearest_vertex(double rho, double z) const noexcept;
    [[nodiscard]] double squared_vertex_distance(double rho, double z, std::size_t i) const noexcept;
    [[nodiscard]] double parabola_minimum(double rho, double z, std::size_t i) const noexcept;

    std::vector<double> params_;
    double c_ = 1.0;
    double z_shift_ = 0.0;
    bool sphere_ = false;
    bool symmetric_ = false;
    double rho_max_ = 1.0;
    double circumscribed_radius_ = 1.0;
    std::vector<double> vertex_rho_;
    std::vector<double> vertex_z_;
};

}  // namespace vorn_micro_mod::detail

#endif  // VORN_MICRO_SURFACE_DISTANCE_HPP
