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
    const bool mirror = surface.reflection_symmetric();
    for (std::size_t j = 0; j < axial_rows_to_compute(grid, mirror); ++j) {
        const std::size_t mj = mirror ? mirror_row(grid, j) : j;
        for (std::size_t k = 0; k < n_rho; ++k) {
            const surface_point_t s = surface.closest(grid.rho[k], grid.z[j], form.radius);
            const double slope = coupling * woods_saxon_slope(form, s.distance);
            const double radial = slope * s.normal_rho;
            const double axial = slope * s.normal_z;
            // The mirror image keeps W_rho and turns W_z over (at the middle
            // node of an odd rule, W_z of a symmetric shape is 0 anyway).
            for (const std::size_t row : {j, mj}) {
                const std::size_t at = (row * n_rho) + k;
                field.radial[at] = radial;
                field.radial_over_rho[at] = radial / grid.rho[k];
            }
            field.axial[(j * n_rho) + k] = axial;
            if (mj != j) {
                field.axial[(mj * n_rho) + k] = -axial;
            }
        }
    }
    return field;
}

}  // namespace vorn_micro_mod::detail
