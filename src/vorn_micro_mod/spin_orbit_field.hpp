// Spin-orbit field of the Woods-Saxon potential at the nodes:
//   V_so = -lambda (hbar / 2 m c)^2 (1 / hbar) sigma . (grad W x p),
//   W(r) = -V / (1 + exp(l(r; R_so) / a_so)),
// given as the three components the matrix elements need, each multiplied
// by kappa_so = lambda (hbar c / 2 m c^2)^2 (fm^2): with grad W =
// W'(l) n (n the outward normal at the closest point),
//   radial_over_rho = kappa_so W' n_rho / rho,
//   radial          = kappa_so W' n_rho,
//   axial           = kappa_so W' n_z.
// For the sphere this is -kappa_so (2 / r) (dW / dr) l.s.
#ifndef VORN_MICRO_SPIN_ORBIT_FIELD_HPP
#define VORN_MICRO_SPIN_ORBIT_FIELD_HPP

#include "central_field.hpp"

#include <vector>

namespace vorn_micro_mod::detail {

struct spin_orbit_nodes_t {
    std::vector<double> radial_over_rho;
    std::vector<double> radial;
    std::vector<double> axial;
};

// kappa_so = lambda (hbar c)^2 / (2 m c^2)^2, fm^2.
[[nodiscard]] double spin_orbit_coupling(double strength, double mass) noexcept;

spin_orbit_nodes_t spin_orbit_field(const shape_surface_t &surface, const node_grid_t &grid,
                                    const woods_saxon_form_t &form, double coupling);

}  // namespace vorn_micro_mod::detail

#endif  // VORN_MICRO_SPIN_ORBIT_FIELD_HPP
