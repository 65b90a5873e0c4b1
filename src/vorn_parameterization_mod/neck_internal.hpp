// The two halves of the neck finder, for callers that already hold the grid
// the finder would build (the observables validate on the same grid).
#ifndef VORN_PARAMETERIZATION_NECK_INTERNAL_HPP
#define VORN_PARAMETERIZATION_NECK_INTERNAL_HPP

#include <vorn_parameterization.hpp>

#include <cstdint>
#include <optional>
#include <span>

namespace vorn_parameterization_mod::detail {

// Grid points of the neck search when no size is given, and the smallest
// size accepted when one is.
inline constexpr std::int32_t default_neck_grid_points = 1001;
inline constexpr std::int32_t min_neck_grid_points = 101;

// z of the lowest grid point between the two highest interior maxima of rho,
// or nothing when the grid has fewer than two maxima.
std::optional<double> neck_grid_estimate(const rho_z_grid_t &grid) noexcept;

// Newton refinement of a grid estimate z0 (unshifted placement, grid of n
// points) on f'(u) = 0; z_neck refers to the shape with its centre of mass at 0.
void refine_neck(std::span<const double> params, double z0, std::int32_t n, double &z_neck,
                 double &r_neck) noexcept;

}  // namespace vorn_parameterization_mod::detail

#endif
