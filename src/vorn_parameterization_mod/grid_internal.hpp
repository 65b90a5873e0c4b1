// Helpers shared by the procedures that own a rho(z) grid.
#ifndef VORN_PARAMETERIZATION_GRID_INTERNAL_HPP
#define VORN_PARAMETERIZATION_GRID_INTERNAL_HPP

#include "constants.hpp"

#include "profile_internal.hpp"

#include <vorn_parameterization.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vorn_parameterization_mod::detail {

// Moves a filled grid along the axis: every z, z_min and z_max gain `shift`;
// rho and drho/dz stay as they are.
void move_rho_z_grid(rho_z_grid_t &grid, double shift) noexcept;

// The front half of every shape analysis: fill the grid on n points and
// validate it.  False on failure, with status and error_msg as the failing
// step left them (3 from the builder, 1 or 4 from the validation).
bool fill_valid_grid(std::span<const double> params, std::int32_t n, rho_z_grid_t &grid,
                     std::int32_t &status, std::span<char> error_msg);

// Largest (z_i + s) drho_dz_i - rho_i over the interior points 1 .. points - 2,
// the lowest double when there are none; a NaN term never becomes it.
double largest_interior_term(const double *z, const double *rho, const double *drho_dz,
                             std::size_t points, double s) noexcept;
using interior_measure_fn = double (*)(const double *z, const double *rho, const double *drho_dz,
                                       std::size_t points, double s) noexcept;

// star_convexity_measure_f with the interior maximum taken by largest_term.
double grid_measure(const rho_z_grid_t &grid, double s, interior_measure_fn largest_term) noexcept;

// The outcome of the star-convexity check of a grid.
struct star_convexity_verdict_t {
    bool accepted = false;
    double shift = 0.0;
};
// The exact path's check (star_convexity_search.hpp has the search itself).
star_convexity_verdict_t star_convexity_verdict(std::span<const double> params,
                                                const rho_z_grid_t &grid) noexcept;

// The outputs of the shape pipeline before it runs: zeros, a blank message, status 0.
void reset_placement(double &z_shift, double &r_theta_0, double &r_theta_pi, bool &is_star_convex,
                     std::span<char> error_msg, std::int32_t &status) noexcept;

// The back half of the shape pipeline: the outputs of the placement for the
// centre-of-mass shift z_com and the star-convexity verdict of the grid.
void report_placement(std::span<const double> params, double z_com,
                      const star_convexity_verdict_t &verdict, double &z_shift, double &r_theta_0,
                      double &r_theta_pi, bool &is_star_convex, std::span<char> error_msg,
                      std::int32_t &status) noexcept;

// z points of the shape analysis behind a radius grid of n_grid angles: as
// many as there are angles unless the caller gives a size (floor 100).
std::int32_t radius_grid_rho_points(std::int32_t n_grid,
                                    std::optional<std::int32_t> n_rho_grid) noexcept;

// The front of a radius grid: zero the outputs, place the shape with
// `place` (the exact or the fast pipeline) on the z points the grid calls
// for.  Returns how many radii to compute: 0 when the shape has no
// star-convex placement (status and message then set), else those r holds.
struct radius_grid_request_t {
    std::span<const double> params;
    std::int32_t n_grid;
    std::optional<std::int32_t> n_rho_grid;
    void (*place)(std::span<const double> params, std::int32_t n, double &z_shift, double &top,
                  double &bottom, bool &is_star_convex, std::span<char> error_msg,
                  std::int32_t &status, fast_kernel_t kernel);
    fast_kernel_t kernel;
};
std::size_t place_for_radius_grid(const radius_grid_request_t &request, std::span<double> r,
                                  double &z_shift, bool &is_star_convex, std::span<char> error_msg,
                                  std::int32_t *status);
// The back of a radius grid: a blank message and status 0.
void finish_radius_grid(std::span<char> error_msg, std::int32_t *status) noexcept;

// Resets grid and checks the vector; on success the record has its count, its
// interval and arrays of zeros, ready to be filled, but is not initialized.
// False with status 3 and the builder's message otherwise.
bool start_rho_z_grid(std::span<const double> params, std::int32_t n, rho_z_grid_t &grid,
                      std::int32_t &status, std::span<char> error_msg);

// Spacing of the z points of a started grid: 2c/(n - 1), 0 for one point.
double rho_z_grid_spacing(const rho_z_grid_t &grid) noexcept;

// Points of the grid that the given arrays all hold: n, unless a record was
// put together by hand with shorter arrays.
template <class... Arrays>
std::size_t usable_points(const rho_z_grid_t &grid, const Arrays &...arrays) noexcept {
    std::size_t n = grid.n > 0 ? static_cast<std::size_t>(grid.n) : 0;
    ((n = std::min(n, arrays.size())), ...);
    return n;
}

// validate_rho_grid_s with the beak scan `beak_scan` (one that gives the
// exact scan's bits: the fast path's is four points wide).
void validate_rho_grid(const rho_z_grid_t &grid, std::span<const double> params, beak_scan_t beak_scan,
                       bool &is_valid, std::int32_t &status, std::span<char> error_msg) noexcept;

}  // namespace vorn_parameterization_mod::detail

#endif
