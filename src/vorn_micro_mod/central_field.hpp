// Central Woods-Saxon field V(r) = -V / (1 + exp(l(r; R) / a)) at the nodes.
#ifndef VORN_MICRO_CENTRAL_FIELD_HPP
#define VORN_MICRO_CENTRAL_FIELD_HPP

#include "quadrature.hpp"
#include "surface_distance.hpp"

#include <span>

namespace vorn_micro_mod::detail {

struct woods_saxon_form_t {
    double depth;        // V > 0, MeV
    double radius;       // R, fm
    double diffuseness;  // a, fm
};

// -V / (1 + exp(l / a)), exp's overflow far outside giving 0.
[[nodiscard]] double woods_saxon_value(const woods_saxon_form_t &form, double distance) noexcept;

// d/dl of the form above: (V / a) / (4 cosh^2(l / 2a)).
[[nodiscard]] double woods_saxon_slope(const woods_saxon_form_t &form, double distance) noexcept;

// V at every node of grid (z-major), added to out.
void add_central_field(const shape_surface_t &surface, const node_grid_t &grid,
                       const woods_saxon_form_t &form, std::span<double> out) noexcept;

}  // namespace vorn_micro_mod::detail

#endif  // VORN_MICRO_CENTRAL_FIELD_HPP
