// Flooding of the surface: the points are raised into the graph from the
// lowest energy up; a point with no lower neighbour starts a basin, a point
// that touches two basins is the lowest pass between them and merges them,
// the basin with the higher bottom dying into the other (the elder rule, as
// in a merge tree).  Equal energies are ordered by node number, so that a
// flat plateau or a tie has one deterministic answer: one basin bottom per
// flat floor and no pass inside a plateau.
#ifndef VORN_SURFACE_FLOODING_HPP
#define VORN_SURFACE_FLOODING_HPP

#include "grid.hpp"

#include <cmath>
#include <vector>

namespace vorn_surface_mod {

struct pass_t {
    node_t node;
    std::size_t elder;    // the basin that lives on
    std::size_t younger;  // the basin that dies here
};

struct flooding_t {
    std::vector<node_t> bottoms;  // basin bottoms in the order the water found them (ascending energy)
    std::vector<double> death;    // per basin: energy of the pass where it merged (NaN: never)
    std::vector<pass_t> passes;   // ascending in energy
};

// Basins shallower than `min_depth` are merged silently: their bottom and
// their pass are dropped.  NaN energies are walls.
flooding_t flood(const grid_t &grid, const std::vector<double> &energy, double min_depth);

// Whether a basin of this depth counts: deeper than nothing (a flat floor
// split by the node order is one basin) and at least min_depth.  The deepest
// basin, which never dies (depth NaN), always counts.
inline bool deep_enough(double depth, double min_depth)
{
    return std::isnan(depth) || (depth > 0.0 && depth >= min_depth);
}

// Whether (E, node) of a comes before that of b: the total order of the flooding.
inline bool lower(const std::vector<double> &energy, node_t a, node_t b)
{
    return energy[a] < energy[b] || (energy[a] == energy[b] && a < b);
}

}  // namespace vorn_surface_mod

#endif  // VORN_SURFACE_FLOODING_HPP
