// libvorn_surface, C++ core API: the analysis of a potential-energy surface
// sampled on a rectilinear grid of 1 to 6 axes.  The grid is a graph whose
// nodes are the points and whose edges join every point to its 3^D - 1
// neighbours; points without an energy (NaN) are walls.  On it the analysis
// finds the local minima with their basin depth, the first-order saddles as
// the lowest passes between basins (a flooding with union-find), refines both
// below the grid spacing by a local quadratic fit, and traces the least-energy
// (minimax) path and, with the collective inertia, the least-action path from
// the ground state to the exit region.  docs/pes.md describes each method and
// its limits on a grid.
#ifndef VORN_SURFACE_HPP
#define VORN_SURFACE_HPP

#include "vorn_surface.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vorn_surface_mod {

inline constexpr std::size_t max_axes = VORN_SURFACE_MAX_AXES;

// The surface: axis values strictly increasing, every per-point array in C
// order of the axes (the first varies slowest).
struct surface_t {
    std::vector<std::string> axis_names;
    std::vector<std::vector<double>> axis_values;
    std::vector<double> energy;  // NaN: a wall
    std::vector<double> q20;     // empty, or one per point
    std::vector<double> q30;     // empty, or one per point
    std::vector<double> neck;    // neck radius [R0] (NaN: no neck), empty, or one per point
    // Empty, or the D (D + 1) / 2 components M_ij (i <= j, row by row) of the
    // inertia tensor in the axes' coordinates, each one per point.
    std::vector<std::vector<double>> inertia;
};

enum class exit_rule_t {
    neck = VORN_SURFACE_EXIT_NECK,          // neck radius <= exit_neck, or the next point along axis 1 a wall
    far_edge = VORN_SURFACE_EXIT_FAR_EDGE,  // the last value of the first axis
};

struct analysis_options_t {
    exit_rule_t exit = exit_rule_t::neck;
    double exit_neck = VORN_SURFACE_DEFAULT_EXIT_NECK;  // R0
    bool least_action = false;                         // needs the inertia
    double zero_point = 0.0;  // E0 of the action = ground state + this [energy units]
    double min_depth = 0.0;   // minima of shallower basins are merged into their neighbour's
};

// A point of the analysis: on the grid, or refined between its nodes.
struct surface_point_t {
    std::vector<double> coords;  // one per axis
    double energy = 0.0;
    double q20 = 0.0;  // NaN when the surface has no q20
    double q30 = 0.0;
    std::size_t node = 0;  // the grid node it belongs to
};

// How a stationary point was placed: at its grid node, by the quadratic fit,
// or by a Newton search on the energy function the grid samples (the tool's,
// for a scan of the library's liquid-drop energy).
enum class refinement_t { none, quadratic_fit, newton };

struct stationary_point_t {
    surface_point_t point;     // refined when `refined`, else the node
    surface_point_t node;      // the grid node
    bool refined = false;      // the quadratic fit's stationary point lies within one spacing
    refinement_t refinement = refinement_t::none;
    std::vector<double> hessian_eigenvalues;  // ascending, of the fit (empty when not fitted)
    std::vector<double> negative_direction;   // unit eigenvector of the lowest eigenvalue (saddles)
    double depth = 0.0;                       // minima: E(pass out of the basin) - E(minimum); NaN for the deepest
    int joins[2] = {-1, -1};                  // saddles: the minima joined (-1: a basin without a minimum)
};

// A basin bottom or pass on the grid's edge or beside a wall: not a
// stationary point of the surface the grid can show.
struct boundary_point_t {
    surface_point_t point;
    bool at_edge = false;  // else beside a wall
    bool is_pass = false;  // else the lowest point of a basin
};

struct path_t {
    std::string name;  // "least_energy" or "least_action"
    std::vector<surface_point_t> points;
    double action = 0.0;       // least action: sum of sqrt(2 M_eff (V - E0)) ds of the relaxed band
    double grid_action = 0.0;  // least action: that of the grid path the band started from
};

struct barrier_t {
    std::string name;  // "barrier", "inner", "outer", "middle" or "second_minimum"
    bool is_minimum = false;
    double height = 0.0;  // energy above the ground state
    surface_point_t point;
};

struct analysis_t {
    std::vector<stationary_point_t> minima;  // ascending in energy: the first is the ground state
    std::vector<stationary_point_t> saddles; // ascending in energy
    std::vector<boundary_point_t> boundary;
    std::vector<path_t> paths;
    std::vector<barrier_t> barriers;
    bool exit_reached = false;
    // The exit the paths end on: the one asked for, or the far edge when no
    // point of the grid meets the neck rule (a grid that stops before scission).
    exit_rule_t exit = exit_rule_t::neck;
};

// Throws std::invalid_argument naming what is wrong with the surface or options.
VORN_SURFACE_API analysis_t analyse_surface(const surface_t &surface, const analysis_options_t &options);

// {"minima": [...], "saddles": [...], "paths": [...], "barriers": [...], "boundary": [...]}
VORN_SURFACE_API std::string analysis_json(const surface_t &surface, const analysis_t &analysis);

}  // namespace vorn_surface_mod

#endif  // VORN_SURFACE_HPP
