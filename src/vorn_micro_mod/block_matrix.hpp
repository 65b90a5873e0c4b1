// The Hamiltonian in one Omega block of the oscillator basis:
//   H = H_osc + (V + V_c - V_osc) + V_so,
// the oscillator Hamiltonian diagonal, the rest by quadrature at the nodes.
// Spin-diagonal parts (central, Coulomb, -V_osc and -kappa_so 2 Sigma Lambda
// W_rho / rho) couple states of one Lambda; the spin-flip part couples
// Lambda (spin up) to Lambda + 1 (spin down):
//   <a up| V_so |b down> = kappa_so int f_a [W_z (d_rho + Lambda_b / rho) f_b
//                                             - W_rho d_z f_b] rho drho dz.
// Every integral is summed factor by factor: first over the radial nodes
// for each pair of radial functions, then over the axial nodes.
#ifndef VORN_MICRO_BLOCK_MATRIX_HPP
#define VORN_MICRO_BLOCK_MATRIX_HPP

#include "oscillator_basis.hpp"
#include "quadrature.hpp"
#include "spin_orbit_field.hpp"

#include <Eigen/Core>

#include <vector>

namespace vorn_micro_mod::detail {

// Everything a block needs, shared by all blocks of one kind and shape.
struct block_inputs_t {
    const oscillator_tables_t *tables;
    oscillator_frequencies_t frequencies;
    std::vector<double> potential;  // V + V_c - V_osc at the nodes, MeV
    spin_orbit_nodes_t spin_orbit;  // kappa_so grad W components at the nodes
};

// The symmetric matrix of one Omega block over its states (in the order of
// omega_block_states).
Eigen::MatrixXd block_matrix(const block_inputs_t &in, const std::vector<basis_state_t> &states);

}  // namespace vorn_micro_mod::detail

#endif  // VORN_MICRO_BLOCK_MATRIX_HPP
