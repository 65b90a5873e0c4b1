// The least-action path relaxed off the grid: a nudged elastic band
// (H. Jónsson, G. Mills and K. W. Jacobsen, in Classical and Quantum Dynamics
// in Condensed Phase Simulations, World Scientific 1998, p. 385) on the
// discrete action of the polyline through its images,
//   S = sum_k sqrt(2 (V(m_k) - E0)) sqrt(d_k^T M(m_k) d_k),
// m_k and d_k the middle and the vector of segment k, V and M the multilinear
// interpolation of the grid's energy and inertia.  Each interior image moves
// along the part of -dS/dq across the band (the nudging) plus a spring along
// it that keeps the images evenly spaced; its ends, the ground state and the
// exit point, stay.  Steps are taken in units of the grid spacings and
// accepted only where the action does not grow.
#ifndef VORN_SURFACE_ELASTIC_BAND_HPP
#define VORN_SURFACE_ELASTIC_BAND_HPP

#include "grid.hpp"

#include <vector>

namespace vorn_surface_mod {

struct band_t {
    std::vector<std::vector<double>> points;  // the images, in the axes' units
    double action = 0.0;
};

// The band relaxed from the grid path `nodes`; its action is never above the
// start's, and the start is returned when no step lowers it.
band_t relax_action_path(const grid_t &grid, const std::vector<double> &energy,
                         const std::vector<std::vector<double>> &inertia, const std::vector<node_t> &nodes, double e0);

// The discrete action of a polyline (NaN where it meets a wall).
double band_action(const grid_t &grid, const std::vector<double> &energy,
                   const std::vector<std::vector<double>> &inertia, const std::vector<std::vector<double>> &points,
                   double e0);

}  // namespace vorn_surface_mod

#endif  // VORN_SURFACE_ELASTIC_BAND_HPP
