// Helpers shared by the procedures that own a rho(z) grid.
#ifndef VORN_PARAMETERIZATION_GRID_INTERNAL_HPP
#define VORN_PARAMETERIZATION_GRID_INTERNAL_HPP

#include <vorn_parameterization.hpp>

#include <algorithm>
#include <cstddef>

namespace vorn_parameterization_mod::detail {

// Moves a filled grid along the axis: every z, z_min and z_max gain `shift`;
// rho and drho/dz stay as they are.
void move_rho_z_grid(rho_z_grid_t &grid, double shift) noexcept;

// The front half of every shape analysis: fill the grid on n points and
// validate it.  False on failure, with status and error_msg as the failing
// step left them (3 from the builder, 1 or 4 from the validation).
bool fill_valid_grid(std::span<const double> params, std::int32_t n, rho_z_grid_t &grid,
                     std::int32_t &status, std::span<char> error_msg) noexcept;

// Largest (z_i + s) drho_dz_i - rho_i over the interior points 1 .. points - 2,
// the lowest double when there are none; a NaN term never becomes it.
double largest_interior_term(const double *z, const double *rho, const double *drho_dz,
                             std::size_t points, double s) noexcept;

// Points of the grid that the given arrays all hold: n, unless a record was
// put together by hand with shorter arrays.
template <class... Arrays>
std::size_t usable_points(const rho_z_grid_t &grid, const Arrays &...arrays) noexcept {
    std::size_t n = grid.n > 0 ? static_cast<std::size_t>(grid.n) : 0;
    ((n = std::min(n, arrays.size())), ...);
    return n;
}

}  // namespace vorn_parameterization_mod::detail

#endif
