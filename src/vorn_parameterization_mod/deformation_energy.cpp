// The liquid-drop deformation energy of a nucleus in a given shape, and the
// public entry of the shape functionals it rests on.
#include "constants.hpp"
#include "grid_internal.hpp"
#include "message_text.hpp"
#include "neck_internal.hpp"
#include "shape_functionals_internal.hpp"

#include <vorn_parameterization.hpp>

namespace vorn_parameterization_mod {

namespace {

// The shape is judged on the grid the observables use (the neck finder's
// default), so both accept and reject the same shapes.
constexpr std::int32_t validation_grid_points = detail::default_neck_grid_points;

}  // namespace

void compute_vorn_shape_functionals_s(std::span<const double> params,
                                      vorn_shape_functionals_t &functionals,
                                      std::int32_t &status, std::span<char> error_msg) noexcept {
    functionals = vorn_shape_functionals_t{};
    status = VORN_STATUS_OK;
    detail::fill_blanks(error_msg);
    {
        rho_z_grid_t grid;
        if (!detail::fill_valid_grid(params, validation_grid_points, grid, status, error_msg)) {
            return;
        }
    }  // released before the quadrature
    functionals = detail::integrate_shape_functionals(
        params, detail::library_rules(detail::highest_series_term(params)));
}

}  // namespace vorn_parameterization_mod
