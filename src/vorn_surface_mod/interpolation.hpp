// Multilinear interpolation of a per-point quantity between the grid nodes,
// for the moments (q20, q30) of points refined off the grid.
#ifndef VORN_SURFACE_INTERPOLATION_HPP
#define VORN_SURFACE_INTERPOLATION_HPP

#include "grid.hpp"

#include <vector>

namespace vorn_surface_mod {

// The value at `coords` from the 2^D nodes of the cell holding it (clamped to
// the grid); NaN when one of them is NaN.
double interpolate(const grid_t &grid, const std::vector<double> &values, const std::vector<double> &coords);

// The same, and its gradient in the axes' units (one per axis) into
// `gradient`: the derivative of the cell's multilinear form, NaN when a
// node of the cell is NaN.
double interpolate(const grid_t &grid, const std::vector<double> &values, const std::vector<double> &coords,
                   std::vector<double> &gradient);

}  // namespace vorn_surface_mod

#endif  // VORN_SURFACE_INTERPOLATION_HPP
