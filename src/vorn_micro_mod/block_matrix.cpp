// Assembly of one Omega block by sum factorisation over the nodes.
#include "block_matrix.hpp"

#include <cstddef>

namespace vorn_micro_mod::detail {

namespace {

// Range of the states of one spin in a block: [begin, end), radial quantum
// number of the first state of each n_perp, and the common Lambda.
struct spin_range_t {
    std::size_t begin = 0;
    std::size_t end = 0;
    int lambda = 0;
};

spin_range_t spin_range(const std::vector<basis_state_t> &states, int spin2) {
    spin_range_t r;
    r.begin = states.size();
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].spin2 == spin2) {
            if (r.begin == states.size()) {
                r.begin = i;
                r.lambda = states[i].lambda;
            }
            r.end = i + 1;
        }
    }
    if (r.begin == states.size()) {
        r.begin = r.end = 0;
    }
    return r;
}

// sum_k left_k right_k field(j, k) for every axial node j.
void radial_sums(const double *left, const double *right, const double *field, std::size_t n_z,
                 std::size_t n_rho, std::vector<double> &out) {
    out.assign(n_z, 0.0);
    std::vector<double> product(n_rho);
    for (std::size_t k = 0; k < n_rho; ++k) {
        product[k] = left[k] * right[k];
    }
    for (std::size_t j = 0; j < n_z; ++j) {
        const double *row = field + (j * n_rho);
        double sum = 0.0;
        for (std::size_t k = 0; k < n_rho; ++k) {
            sum += product[k] * row[k];
        }
        out[j] = sum;
    }
}

double axial_sum(const double *a, const double *b, const std::vector<double> &weights) noexcept {
    double sum = 0.0;
    for (std::size_t j = 0; j < weights.size(); ++j) {
        sum += a[j] * b[j] * weights[j];
    }
    return sum;
}

// Consecutive states of one n_perp inside a spin range.
struct radial_group_t {
    std::size_t begin;
    std::size_t end;
    int n_perp;
};

std::vector<radial_group_t> radial_groups(const std::vector<basis_state_t> &states,
                                          const spin_range_t &r) {
    std::vector<radial_group_t> groups;
    for (std::size_t a = r.begin; a < r.end; ++a) {
        if (groups.empty() || states[a].n_perp != groups.back().n_perp) {
            groups.push_back({a, a, states[a].n_perp});
        }
        groups.back().end = a + 1;
    }
    return groups;
}

void set_symmetric(Eigen::MatrixXd &h, std::size_t a, std::size_t b, double v) noexcept {
    h(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)) += v;
    if (a != b) {
        h(static_cast<Eigen::Index>(b), static_cast<Eigen::Index>(a)) += v;
    }
}

// The spin-diagonal sub-block of one spin: field F = potential - 2 Sigma
// Lambda kappa_so W_rho / rho.
void add_spin_diagonal(const block_inputs_t &in, const std::vector<basis_state_t> &states,
                       const spin_range_t &r, int spin2, Eigen::MatrixXd &h) {
    const oscillator_tables_t &t = *in.tables;
    const auto n_z = static_cast<std::size_t>(t.n_hermite);
    const auto n_rho = static_cast<std::size_t>(t.n_laguerre);
    std::vector<double> field(in.potential);
    const double so_factor = -static_cast<double>(spin2) * r.lambda;
    for (std::size_t i = 0; i < field.size(); ++i) {
        field[i] += so_factor * in.spin_orbit.radial_over_rho[i];
    }
    const std::vector<radial_group_t> groups = radial_groups(states, r);
    std::vector<double> sums;
    for (std::size_t ga = 0; ga < groups.size(); ++ga) {
        for (std::size_t gb = ga; gb < groups.size(); ++gb) {
            const radial_group_t &a_group = groups[ga];
            const radial_group_t &b_group = groups[gb];
            radial_sums(t.radial_row(r.lambda, a_group.n_perp), t.radial_row(r.lambda, b_group.n_perp),
                        field.data(), n_z, n_rho, sums);
            for (std::size_t a = a_group.begin; a < a_group.end; ++a) {
                for (std::size_t b = (ga == gb) ? a : b_group.begin; b < b_group.end; ++b) {
                    set_symmetric(h, a, b,
                                  axial_sum(t.axial_row(states[a].n_z), t.axial_row(states[b].n_z), sums));
                }
            }
        }
    }
}

// The spin-flip sub-block: up (Lambda) against down (Lambda + 1).
void add_spin_flip(const block_inputs_t &in, const std::vector<basis_state_t> &states,
                   const spin_range_t &up, const spin_range_t &down, Eigen::MatrixXd &h) {
    const oscillator_tables_t &t = *in.tables;
    const auto n_z = static_cast<std::size_t>(t.n_hermite);
    const auto n_rho = static_cast<std::size_t>(t.n_laguerre);
    const double inverse_b_perp = 1.0 / in.frequencies.b_perp;
    const double inverse_b_z = 1.0 / in.frequencies.b_z;
    const std::vector<radial_group_t> up_groups = radial_groups(states, up);
    const std::vector<radial_group_t> down_groups = radial_groups(states, down);
    std::vector<double> axial_part;
    std::vector<double> radial_part;
    for (const radial_group_t &ga : up_groups) {
        for (const radial_group_t &gb : down_groups) {
            // W_z (d_rho + Lambda_b / rho) f_b  and  -W_rho d_z f_b
            radial_sums(t.radial_row(up.lambda, ga.n_perp),
                        t.radial_derivative_row(down.lambda, gb.n_perp),
                        in.spin_orbit.axial.data(), n_z, n_rho, axial_part);
            radial_sums(t.radial_row(up.lambda, ga.n_perp), t.radial_row(down.lambda, gb.n_perp),
                        in.spin_orbit.radial.data(), n_z, n_rho, radial_part);
            for (double &v : axial_part) {
                v *= inverse_b_perp;
            }
            for (double &v : radial_part) {
                v *= -inverse_b_z;
            }
            for (std::size_t a = ga.begin; a < ga.end; ++a) {
                const double *phi_a = t.axial_row(states[a].n_z);
                for (std::size_t b = gb.begin; b < gb.end; ++b) {
                    const double v =
                        axial_sum(phi_a, t.axial_row(states[b].n_z), axial_part) +
                        axial_sum(phi_a, t.axial_derivative_row(states[b].n_z), radial_part);
                    set_symmetric(h, a, b, v);
                }
            }
        }
    }
}

}  // namespace

Eigen::MatrixXd block_matrix(const block_inputs_t &in, const std::vector<basis_state_t> &states) {
    const auto n = static_cast<Eigen::Index>(states.size());
    Eigen::MatrixXd h = Eigen::MatrixXd::Zero(n, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        h(i, i) = oscillator_energy(states[static_cast<std::size_t>(i)], in.frequencies);
    }
    const spin_range_t up = spin_range(states, +1);
    const spin_range_t down = spin_range(states, -1);
    add_spin_diagonal(in, states, up, +1, h);
    add_spin_diagonal(in, states, down, -1, h);
    add_spin_flip(in, states, up, down, h);
    return h;
}

}  // namespace vorn_micro_mod::detail
