// Assembly of one Omega block by sum factorisation over the nodes, both
// steps as dense matrix products (Eigen, on the calling thread).
#include "block_matrix.hpp"

#include <cstddef>
#include <vector>

namespace vorn_micro_mod::detail {

namespace {

// Range of the states of one spin in a block, [begin, end) (empty when the
// spin has no state), and their common Lambda.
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

using row_major_t = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using axial_table_t = Eigen::Map<const row_major_t>;

// The axial functions phi_0..phi_n_max (or their derivatives) at the nodes,
// one row each.
axial_table_t axial_table(const std::vector<double> &values, const oscillator_tables_t &t) noexcept {
    return {values.data(), t.n_max + 1, t.n_hermite};
}

// One pair of radial functions at the radial nodes.
struct radial_pair_t {
    const double *left;
    const double *right;
};

// Row i: sum_k left_i(k) right_i(k) field(j, k) for every axial node j, all
// pairs in one matrix product (field z-major at the nodes).
row_major_t radial_sums(const std::vector<radial_pair_t> &pairs, const std::vector<double> &field,
                        const oscillator_tables_t &t) {
    const auto n_rho = static_cast<Eigen::Index>(t.n_laguerre);
    row_major_t products(static_cast<Eigen::Index>(pairs.size()), n_rho);
    for (Eigen::Index i = 0; i < products.rows(); ++i) {
        const radial_pair_t &pair = pairs[static_cast<std::size_t>(i)];
        for (Eigen::Index k = 0; k < n_rho; ++k) {
            products(i, k) = pair.left[k] * pair.right[k];
        }
    }
    const Eigen::Map<const row_major_t> f(field.data(), t.n_hermite, n_rho);
    return products * f.transpose();
}

// sum_j phi_m(j) w(j) chi_n(j) for m < rows_left, n < rows_right: the axial
// sums of one radial pair at once, as a matrix product.
Eigen::MatrixXd axial_products(const axial_table_t &left, Eigen::Index rows_left, const axial_table_t &right,
                               Eigen::Index rows_right, const Eigen::Ref<const Eigen::RowVectorXd> &weights) {
    return (left.topRows(rows_left).array().rowwise() * weights.array()).matrix() *
           right.topRows(rows_right).transpose();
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

Eigen::Index size_of(const radial_group_t &g) noexcept { return static_cast<Eigen::Index>(g.end - g.begin); }

// Adds the block of rows a and columns b, and its transpose unless it lies on
// the diagonal.
void add_block(Eigen::MatrixXd &h, const radial_group_t &a, const radial_group_t &b, const Eigen::MatrixXd &block) {
    const auto ra = static_cast<Eigen::Index>(a.begin);
    const auto rb = static_cast<Eigen::Index>(b.begin);
    h.block(ra, rb, block.rows(), block.cols()) += block;
    if (a.begin != b.begin) {
        h.block(rb, ra, block.cols(), block.rows()) += block.transpose();
    }
}

// The spin-diagonal sub-block of one spin: field F = potential - 2 Sigma
// Lambda kappa_so W_rho / rho.
void add_spin_diagonal(const block_inputs_t &in, const std::vector<basis_state_t> &states,
                       const spin_range_t &r, int spin2, Eigen::MatrixXd &h) {
    const oscillator_tables_t &t = *in.tables;
    std::vector<double> field(in.potential);
    const double so_factor = -static_cast<double>(spin2) * r.lambda;
    for (std::size_t i = 0; i < field.size(); ++i) {
        field[i] += so_factor * in.spin_orbit.radial_over_rho[i];
    }
    const std::vector<radial_group_t> groups = radial_groups(states, r);
    const axial_table_t phi = axial_table(t.axial, t);
    std::vector<radial_pair_t> pairs;
    for (std::size_t ga = 0; ga < groups.size(); ++ga) {
        for (std::size_t gb = ga; gb < groups.size(); ++gb) {
            pairs.push_back({t.radial_row(r.lambda, groups[ga].n_perp), t.radial_row(r.lambda, groups[gb].n_perp)});
        }
    }
    const row_major_t sums = radial_sums(pairs, field, t);
    Eigen::Index pair = 0;
    for (std::size_t ga = 0; ga < groups.size(); ++ga) {
        for (std::size_t gb = ga; gb < groups.size(); ++gb, ++pair) {
            // n_z runs 0, 1, ... within a group
            add_block(h, groups[ga], groups[gb],
                      axial_products(phi, size_of(groups[ga]), phi, size_of(groups[gb]), sums.row(pair)));
        }
    }
}

// The spin-flip sub-block: up (Lambda) against down (Lambda + 1).
void add_spin_flip(const block_inputs_t &in, const std::vector<basis_state_t> &states,
                   const spin_range_t &up, const spin_range_t &down, Eigen::MatrixXd &h) {
    const oscillator_tables_t &t = *in.tables;
    const double inverse_b_perp = 1.0 / in.frequencies.b_perp;
    const double inverse_b_z = 1.0 / in.frequencies.b_z;
    const std::vector<radial_group_t> up_groups = radial_groups(states, up);
    const std::vector<radial_group_t> down_groups = radial_groups(states, down);
    const axial_table_t phi = axial_table(t.axial, t);
    const axial_table_t phi_derivative = axial_table(t.axial_derivative, t);
    // W_z (d_rho + Lambda_b / rho) f_b  and  -W_rho d_z f_b
    std::vector<radial_pair_t> with_derivative;
    std::vector<radial_pair_t> plain;
    for (const radial_group_t &ga : up_groups) {
        for (const radial_group_t &gb : down_groups) {
            with_derivative.push_back(
                {t.radial_row(up.lambda, ga.n_perp), t.radial_derivative_row(down.lambda, gb.n_perp)});
            plain.push_back({t.radial_row(up.lambda, ga.n_perp), t.radial_row(down.lambda, gb.n_perp)});
        }
    }
    if (plain.empty()) {
        return;
    }
    const row_major_t axial_part = radial_sums(with_derivative, in.spin_orbit.axial, t) * inverse_b_perp;
    const row_major_t radial_part = radial_sums(plain, in.spin_orbit.radial, t) * -inverse_b_z;
    Eigen::Index pair = 0;
    for (const radial_group_t &ga : up_groups) {
        for (const radial_group_t &gb : down_groups) {
            add_block(h, ga, gb,
                      axial_products(phi, size_of(ga), phi, size_of(gb), axial_part.row(pair)) +
                          axial_products(phi, size_of(ga), phi_derivative, size_of(gb), radial_part.row(pair)));
            ++pair;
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
