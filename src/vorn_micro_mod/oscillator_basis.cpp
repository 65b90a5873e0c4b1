// The deformed oscillator basis: frequencies, lengths and the states of one
// Omega block.
#include "oscillator_basis.hpp"

#include "woods_saxon_parameters.hpp"

#include <cmath>

namespace vorn_micro_mod::detail {

// A ratio of 8 has cube root 2: omega_perp doubles and omega_z falls to a quarter, so their ratio
// is 8 and omega_perp^2 omega_z is unchanged. The frequency, ratio and mass must be positive for
// the roots and divisions to be finite.
oscillator_frequencies_t oscillator_frequencies(double hbar_omega0, double frequency_ratio,
                                                double mass) noexcept {
    // omega_perp = omega0 q^(1/3), omega_z = omega0 q^(-2/3): the product
    // omega_perp^2 omega_z stays omega0^3.
    const double cube_root = std::cbrt(frequency_ratio);
    oscillator_frequencies_t f{};
    f.hbar_omega_perp = hbar_omega0 * cube_root;
    f.hbar_omega_z = hbar_omega0 / (cube_root * cube_root);
    f.b_perp = hbar_c / std::sqrt(mass * f.hbar_omega_perp);
    f.b_z = hbar_c / std::sqrt(mass * f.hbar_omega_z);
    return f;
}

namespace {

// A radial node costs two quanta. For n_max = 2 and lambda = 0 the (n_perp, n_z) pairs are (0,0),
// (0,1), (0,2), (1,0); lambda above n_max appends nothing.
void append_spin(int n_max, int lambda, int spin2, std::vector<basis_state_t> &states) {
    for (int n_perp = 0; 2 * n_perp + lambda <= n_max; ++n_perp) {
        for (int n_z = 0; 2 * n_perp + lambda + n_z <= n_max; ++n_z) {
            states.push_back({n_perp, lambda, n_z, spin2});
        }
    }
}

}  // namespace

std::vector<basis_state_t> omega_block_states(int n_max, int omega2) {
    std::vector<basis_state_t> states;
    append_spin(n_max, (omega2 - 1) / 2, +1, states);
    // In the largest block, omega2 = 2 n_max + 1, this lambda is n_max + 1 and adds no states.
    append_spin(n_max, (omega2 + 1) / 2, -1, states);
    return states;
}

double oscillator_energy(const basis_state_t &s, const oscillator_frequencies_t &f) noexcept {
    return f.hbar_omega_perp * (2.0 * s.n_perp + s.lambda + 1.0) +
           f.hbar_omega_z * (s.n_z + 0.5);
}

}  // namespace vorn_micro_mod::detail
