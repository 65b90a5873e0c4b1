// The central Woods-Saxon field at the quadrature nodes.
#include "central_field.hpp"

#include <cmath>

namespace vorn_micro_mod::detail {

// Distance 0 gives -depth / 2; far negative distances approach -depth, far positive ones 0, even
// when exp overflows to infinity.
double woods_saxon_value(const woods_saxon_form_t &form, double distance) noexcept {
    return -form.depth / (1.0 + std::exp(distance / form.diffuseness));
}

// Derivative of woods_saxon_value by distance, in cosh form: exp(x) / (1 + exp(x))^2 equals 1 / (4
// cosh^2(x / 2)), which avoids infinity over infinity at large distances.
double woods_saxon_slope(const woods_saxon_form_t &form, double distance) noexcept {
    const double c = std::cosh(0.5 * distance / form.diffuseness);
    return form.depth / (4.0 * form.diffuseness * c * c);
}

// Adds to out, so the caller must initialise it.
void add_central_field(const shape_surface_t &surface, const node_grid_t &grid,
                       const woods_saxon_form_t &form, std::span<double> out) noexcept {
    const std::size_t n_rho = grid.rho.size();
    const bool mirror = surface.reflection_symmetric();
    for (std::size_t j = 0; j < axial_rows_to_compute(grid, mirror); ++j) {
        const std::size_t mj = mirror_row(grid, j);
        for (std::size_t k = 0; k < n_rho; ++k) {
            const surface_point_t s = surface.closest(grid.rho[k], grid.z[j], form.radius);
            const double v = woods_saxon_value(form, s.distance);
            out[(j * n_rho) + k] += v;
            // A row that is its own mirror image must not be added twice.
            if (mirror && mj != j) {
                out[(mj * n_rho) + k] += v;
            }
        }
    }
}

}  // namespace vorn_micro_mod::detail
