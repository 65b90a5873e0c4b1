// Coulomb field of the other Z - 1 protons, their charge spread uniformly
// over the shape scaled to R_c:
//   V_c(r) = (Z - 1) e^2 / (4 pi R_c^3 / 3) * integral_V d^3r' / |r - r'|.
// With grad'^2 |r - r'| = 2 / |r - r'| and Gauss' theorem the volume integral
// is half the surface integral of (r' - r).n' / |r - r'|; the azimuth is
// integrated in closed form (complete elliptic integrals K and E), which
// leaves a line integral along the meridian.  That integrand has a
// logarithmic near-singularity at the closest point of a node near the
// surface, so the rule is graded towards it (a sinh map on each side).
// Far outside (beyond 1.15 times the circumscribed radius) the multipole
// series of the same integral, its moments computed once per shape, is exact
// to rounding and costs a Legendre recurrence.
// For the sphere the closed form is used:
//   (Z - 1) e^2 / (2 R_c) (3 - r^2 / R_c^2) inside, (Z - 1) e^2 / r outside.
#ifndef VORN_MICRO_COULOMB_FIELD_HPP
#define VORN_MICRO_COULOMB_FIELD_HPP

#include "quadrature.hpp"
#include "surface_distance.hpp"

#include <span>
#include <vector>

namespace vorn_micro_mod::detail {

// integral over the shape (in units of R0) of d^3r' / |r - r'| at the point
// (rho, z) (units of R0), whatever the shape: the multipole series far
// outside, the graded line integral elsewhere.
class coulomb_source_t {
public:
    explicit coulomb_source_t(const shape_surface_t &surface);
    [[nodiscard]] double volume_integral(double rho, double z) const noexcept;
    // The line integral alone, everywhere (the tests compare both).
    [[nodiscard]] double line_integral(double rho, double z) const noexcept;
    // The multipole series alone; exact only beyond far_radius().
    [[nodiscard]] double multipole_series(double rho, double z) const noexcept;
    [[nodiscard]] double far_radius() const noexcept { return far_radius_; }

private:
    const shape_surface_t *surface_;
    std::vector<double> moments_;  // integral of r^l P_l(cos theta) over the shape
    double far_radius_;
};

// (Z - 1) e^2 times the closed form or the line integral, MeV, added to out
// at every node (z-major); charge_radius = R_c in fm.
void add_coulomb_field(const shape_surface_t &surface, const node_grid_t &grid, double charge_radius,
                       double other_protons, std::span<double> out);

}  // namespace vorn_micro_mod::detail

#endif  // VORN_MICRO_COULOMB_FIELD_HPP
