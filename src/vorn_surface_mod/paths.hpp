// Paths over the grid graph from the ground state to the exit region.
//  - The least-energy path is the minimax path: its highest point is the
//    lowest any path to the exit must climb (a bottleneck Dijkstra).  Many
//    paths share that maximum; among those that stay at or below it, the one
//    with the least integral of (E - E_ground) + a small length term over its
//    steps in spacing units, which keeps it in the valleys.
//  - The least-action path minimises the sum over its steps of
//    sqrt(2 M_eff (V - E0)) ds, M_eff ds^2 = dq^T M dq with the inertia M at
//    the step's middle (Dijkstra), and is then relaxed off the grid by a
//    nudged elastic band on the multilinear interpolation of V and M.
#ifndef VORN_SURFACE_PATHS_HPP
#define VORN_SURFACE_PATHS_HPP

#include "grid.hpp"

#include <vector>

namespace vorn_surface_mod {

// The nodes from `start` to the first exit node, or empty when no exit is reachable.
std::vector<node_t> least_energy_path(const grid_t &grid, const std::vector<double> &energy,
                                      const std::vector<char> &exit, node_t start);

struct action_path_t {
    std::vector<node_t> nodes;
    double action = 0.0;
};

// `inertia` holds the D (D + 1) / 2 components M_ij (i <= j) per point.
action_path_t least_action_path(const grid_t &grid, const std::vector<double> &energy,
                                const std::vector<std::vector<double>> &inertia, const std::vector<char> &exit,
                                node_t start, double e0);

// The indices of the humps (even positions of the result: peak, valley,
// peak, ...) of an energy profile starting in a valley: a peak counts when the
// profile falls at least `resolution` below it on both sides.
std::vector<std::size_t> profile_extrema(const std::vector<double> &profile, double resolution);

}  // namespace vorn_surface_mod

#endif  // VORN_SURFACE_PATHS_HPP
