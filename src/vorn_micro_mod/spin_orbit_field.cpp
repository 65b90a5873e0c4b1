// The spin-orbit field's gradient components at the quadrature nodes.
#include "spin_orbit_field.hpp"

#include "woods_saxon_parameters.hpp"

namespace vorn_micro_mod::detail {

double spin_orbit_coupling(double strength, double mass) noexcept {
    const double reduced_compton = hbar_c / (2.0 * mass);  // hbar / 2 m c, fm
    return strength * reduced_compton * reduced_compton;
}

spin_orbit_nodes_t spin_orbit_field(const shape_surface_t &surface, const node_grid_t &grid,
                                    const woods_saxon_form_t &form, double coupling) {
    spin_orbit_nodes_t field;
    field.radial_over_rho.resize(grid.size());
    field.radial.resize(grid.size());
    field.axial.resize(grid.size());
    const std::size_t n_rho = grid.rho.size();
    for (std::size_t j = 0; j < grid.z.size(); ++j) {
        for (std::size_t k = 0; k < n_rho; ++k) {
            const surface_point_t s = surface.closest(grid.rho[k], grid.z[j], form.radius);
            const double slope = coupling * woods_saxon_slope(form, s.distance);
            const std::size_t at = (j * n_rho) + k;
            field.radial[at] = slope * s.normal_rho;
            field.radial_over_rho[at] = field.radial[at] / grid.rho[k];
            field.axial[at] = slope * s.normal_z;
        }
    }
    return field;
}

}  // namespace vorn_micro_mod::detail
