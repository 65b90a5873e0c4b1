// Gauss-Hermite (along z) x Gauss-Laguerre (in eta = rho^2 / b_perp^2) nodes
// and the oscillator functions at them.
//
// In the dimensionless coordinates xi = z / b_z and eta the oscillator
// functions do not depend on the frequencies, so one table per N_max (and
// node counts) serves every shape, kind and frequency ratio: it is the
// shape-independent part of the work.  Every function is stored multiplied
// by the square root of its node's weight, so that a matrix element is a
// plain sum of products over the nodes.
//
//   axial:  phi_n(xi) = (2^n n! sqrt(pi))^(-1/2) H_n(xi) exp(-xi^2 / 2)
//   radial: u_n^L(eta) = sqrt(n! / (n + L)!) eta^(L/2) L_n^L(eta) exp(-eta/2)
// with the Gaussian weights folded in (w_j exp(xi_j^2), w_k exp(eta_k)).
#ifndef VORN_MICRO_QUADRATURE_HPP
#define VORN_MICRO_QUADRATURE_HPP

#include <cstddef>
#include <vector>

namespace vorn_micro_mod::detail {

// Node counts that keep every level within 1e-6 MeV of its value with more
// nodes (docs/micro_levels.md, convergence).
int default_hermite_nodes(int n_max) noexcept;
int default_laguerre_nodes(int n_max) noexcept;

struct oscillator_tables_t {
    int n_max = 0;
    int n_hermite = 0;
    int n_laguerre = 0;
    std::vector<double> xi;   // Gauss-Hermite nodes
    std::vector<double> eta;  // Gauss-Laguerre nodes
    // Row n = 0..n_max, n_hermite values each: phi_n and d phi_n / d xi.
    std::vector<double> axial;
    std::vector<double> axial_derivative;
    // Row (Lambda, n_perp), Lambda = 0..n_max, 2 n_perp + Lambda <= n_max,
    // n_laguerre values each: u_n^L and (rho d/drho + L) u_n^L / sqrt(eta).
    std::vector<std::size_t> radial_row_of_lambda;
    std::vector<double> radial;
    std::vector<double> radial_derivative;

    [[nodiscard]] const double *axial_row(int n_z) const noexcept {
        return axial.data() + static_cast<std::size_t>(n_z) * static_cast<std::size_t>(n_hermite);
    }
    [[nodiscard]] const double *axial_derivative_row(int n_z) const noexcept {
        return axial_derivative.data() +
               static_cast<std::size_t>(n_z) * static_cast<std::size_t>(n_hermite);
    }
    [[nodiscard]] std::size_t radial_offset(int lambda, int n_perp) const noexcept {
        return (radial_row_of_lambda[static_cast<std::size_t>(lambda)] +
                static_cast<std::size_t>(n_perp)) *
               static_cast<std::size_t>(n_laguerre);
    }
    [[nodiscard]] const double *radial_row(int lambda, int n_perp) const noexcept {
        return radial.data() + radial_offset(lambda, n_perp);
    }
    [[nodiscard]] const double *radial_derivative_row(int lambda, int n_perp) const noexcept {
        return radial_derivative.data() + radial_offset(lambda, n_perp);
    }
};

// The nodes in physical coordinates for oscillator lengths b_perp and b_z
// (fm): node (j, k) is (rho_k, z_j) = (b_perp sqrt(eta_k), b_z xi_j); a field
// at the nodes is stored z-major, value (j, k) at j * n_rho + k.
struct node_grid_t {
    std::vector<double> rho;
    std::vector<double> z;
    [[nodiscard]] std::size_t size() const noexcept { return rho.size() * z.size(); }
};

node_grid_t make_node_grid(const oscillator_tables_t &tables, double b_perp, double b_z);

// The Gauss-Hermite nodes are mirror-symmetric to the bit (z_(n-1-j) = -z_j),
// so a field of a mirror-symmetric shape needs computing on the rows
// j < axial_rows_to_compute only; row j's mirror image is mirror_row(j).
[[nodiscard]] inline std::size_t axial_rows_to_compute(const node_grid_t &grid, bool mirror_symmetric) noexcept {
    return mirror_symmetric ? (grid.z.size() + 1) / 2 : grid.z.size();
}
[[nodiscard]] inline std::size_t mirror_row(const node_grid_t &grid, std::size_t j) noexcept {
    return grid.z.size() - 1 - j;
}

// The tables for N_max with the given node counts.
oscillator_tables_t make_oscillator_tables(int n_max, int n_hermite, int n_laguerre);

// The tables with the default node counts, built on first use (thread-safely)
// and shared read-only afterwards.  n_max within the accepted range.
const oscillator_tables_t &default_oscillator_tables(int n_max);

}  // namespace vorn_micro_mod::detail

#endif  // VORN_MICRO_QUADRATURE_HPP
