// Coulomb field of the other Z - 1 protons, their charge spread uniformly
// over the shape scaled to R_c:
//   V_c(r) = (Z - 1) e^2 / (4 pi R_c^3 / 3) * integral_V d^3r' / |r - r'|.
// With grad'^2 |r - r'| = 2 / |r - r'| and Gauss' theorem the volume integral
// is half the surface integral of (r' - r).n' / |r - r'|; the azimuth is
// integrated in closed form (complete elliptic integrals K and E), which
// leaves a line integral along the meridian.  That integrand has a
// logarithmic near-singularity at the closest point of a node near the
// surface, so the rule is graded towards it (a sinh map on each side).
// For the sphere the closed form is used:
//   (Z - 1) e^2 / (2 R_c) (3 - r^2 / R_c^2) inside, (Z - 1) e^2 / r outside.
#ifndef VORN_MICRO_COULOMB_FIELD_HPP
#define VORN_MICRO_COULOMB_FIELD_HPP

#include "quadrature.hpp"
#include "surface_distance.hpp"

#include <span>

namespace vorn_micro_mod::detail {

// integral over the shape (in units of R0) of d^3r' / |r - r'| at the point
// (rho, z) (units of R0), by the graded line integral, whatever the shape.
[[nodiscard]] double coulomb_volume_integral(const shape_surface_t &surface, double rho,
                                             double z) noexcept;

// (Z - 1) e^2 times the closed form or the line integral, MeV, added to out
// at every node (z-major); charge_radius = R_c in fm.
void add_coulomb_field(const shape_surface_t &surface, const node_grid_t &grid,
                       double charge_radius, double other_protons, std::span<double> out) noexcept;

}  // namespace vorn_micro_mod::detail

#endif  // VORN_MICRO_COULOMB_FIELD_HPP
