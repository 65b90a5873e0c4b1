// Refinement of a grid minimum or pass below the spacing: the least-squares
// quadratic through the node's 3^D stencil, its stationary point and the
// eigenvectors of its Hessian.  A quadratic through a stencil of spacing h
// puts the stationary point within O(h^2 f''' / f'') of the true one.
#ifndef VORN_SURFACE_QUADRATIC_FIT_HPP
#define VORN_SURFACE_QUADRATIC_FIT_HPP

#include "grid.hpp"

#include <optional>
#include <vector>

namespace vorn_surface_mod {

struct refined_point_t {
    std::vector<double> coords;
    double energy = 0.0;
    std::vector<double> eigenvalues;   // of the Hessian in the axes' units, ascending
    std::vector<double> lowest_vector; // unit eigenvector of the lowest eigenvalue
};

// The stationary point of the quadratic fitted around `node`, recentred on
// the node nearest to it while it lies more than half a spacing away, or
// nothing when it leaves the interior, meets a wall or the fit is singular.
std::optional<refined_point_t> refine_stationary_point(const grid_t &grid, const std::vector<double> &energy,
                                                       node_t node);

// Eigenvalues (ascending) and unit eigenvectors (columns, row-major n x n) of
// a symmetric matrix, by cyclic Jacobi rotations.
void symmetric_eigen(std::vector<double> matrix, std::size_t n, std::vector<double> &values,
                     std::vector<double> &vectors);

// Solves the n x n system in place by Gaussian elimination with partial
// pivoting; false when it is singular.
bool solve_linear(std::vector<double> &matrix, std::vector<double> &rhs, std::size_t n);

}  // namespace vorn_surface_mod

#endif  // VORN_SURFACE_QUADRATIC_FIT_HPP
