// Eigenvalues of a dense symmetric block (no eigenvectors: the levels are all
// the energy needs).  Eigen's tridiagonalisation and implicit QL on the
// calling thread; chosen over LAPACKE dsyevd / dsyevr with OpenBLAS by the
// benchmark in bench/micro_levels_bench.cpp (docs/micro_levels.md).
#ifndef VORN_MICRO_EIGENVALUES_HPP
#define VORN_MICRO_EIGENVALUES_HPP

#include <Eigen/Core>

#include <vector>

namespace vorn_micro_mod::detail {

// Ascending eigenvalues of the symmetric matrix (its lower triangle is read).
std::vector<double> symmetric_eigenvalues(const Eigen::MatrixXd &matrix);

// The rows and columns of indices, as a matrix of their own.
Eigen::MatrixXd principal_submatrix(const Eigen::MatrixXd &matrix,
                                    const std::vector<Eigen::Index> &indices);

}  // namespace vorn_micro_mod::detail

#endif  // VORN_MICRO_EIGENVALUES_HPP
