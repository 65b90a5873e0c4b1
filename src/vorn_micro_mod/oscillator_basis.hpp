// The axially deformed harmonic-oscillator basis |n_perp Lambda n_z Sigma>.
//
// omega_perp^2 omega_z = omega0^3 and omega_perp / omega_z = q; the oscillator
// lengths are b = hbar c / sqrt(m c^2 hbar omega).  A block of fixed
// Omega = Lambda + Sigma > 0 holds the states with Lambda = Omega - 1/2
// (spin up) and Lambda = Omega + 1/2 (spin down) and
// 2 n_perp + Lambda + n_z <= N_max; -Omega is its time-reversed copy.
#ifndef VORN_MICRO_OSCILLATOR_BASIS_HPP
#define VORN_MICRO_OSCILLATOR_BASIS_HPP

#include <vector>

namespace vorn_micro_mod::detail {

struct oscillator_frequencies_t {
    double hbar_omega_perp;  // MeV
    double hbar_omega_z;     // MeV
    double b_perp;           // fm
    double b_z;              // fm
};

// Frequencies and lengths for hbar omega0 (MeV), q = omega_perp / omega_z and
// the nucleon's m c^2 (MeV).
oscillator_frequencies_t oscillator_frequencies(double hbar_omega0, double frequency_ratio,
                                                double mass) noexcept;

struct basis_state_t {
    int n_perp;
    int lambda;  // >= 0 inside a block of Omega > 0
    int n_z;
    int spin2;   // 2 Sigma: +1 or -1
};

// 2 Omega of the largest block: Lambda = N_max, spin up.
[[nodiscard]] constexpr int largest_omega2(int n_max) noexcept { return 2 * n_max + 1; }

// The states of the block 2 Omega = omega2: spin up first, each spin ordered
// by n_perp, then n_z.
std::vector<basis_state_t> omega_block_states(int n_max, int omega2);

// (-1)^(n_z + Lambda), the parity of a state.
[[nodiscard]] constexpr int state_parity(const basis_state_t &s) noexcept {
    return ((s.n_z + s.lambda) % 2 == 0) ? 1 : -1;
}

// Eigenvalue of the oscillator Hamiltonian in the state, MeV.
[[nodiscard]] double oscillator_energy(const basis_state_t &s,
                                       const oscillator_frequencies_t &f) noexcept;

}  // namespace vorn_micro_mod::detail

#endif  // VORN_MICRO_OSCILLATOR_BASIS_HPP
