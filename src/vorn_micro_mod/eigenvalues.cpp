// Eigenvalues of the symmetric block matrices.
#include "eigenvalues.hpp"

#include <Eigen/Eigenvalues>

namespace vorn_micro_mod::detail {

std::vector<double> symmetric_eigenvalues(const Eigen::MatrixXd &matrix) {
    // When all states of a block share one parity, the other parity's index list is empty; its 0 x
    // 0 submatrix yields no levels here and never reaches the solver.
    if (matrix.rows() == 0) {
        return {};
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(matrix, Eigen::EigenvaluesOnly);
    const Eigen::VectorXd &values = solver.eigenvalues();
    // Copies the values out, since the reference points into the local solver.
    return {values.data(), values.data() + values.size()};
}

Eigen::MatrixXd principal_submatrix(const Eigen::MatrixXd &matrix,
                                    const std::vector<Eigen::Index> &indices) {
    const auto n = static_cast<Eigen::Index>(indices.size());
    Eigen::MatrixXd sub(n, n);
    for (Eigen::Index a = 0; a < n; ++a) {
        for (Eigen::Index b = 0; b < n; ++b) {
            // One list picks both rows and columns, so symmetry survives: indices {0, 2} give
            // sub(0, 1) = matrix(0, 2).
            sub(a, b) = matrix(indices[static_cast<std::size_t>(a)], indices[static_cast<std::size_t>(b)]);
        }
    }
    return sub;
}

}  // namespace vorn_micro_mod::detail
