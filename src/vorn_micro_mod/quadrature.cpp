// Gauss nodes by the Golub-Welsch eigenvalues polished by Newton's method on
// the three-term recurrences, weights by the Christoffel function, and the
// oscillator functions at the nodes by their normalised recurrences (no
// factorials, no overflow).
#include "quadrature.hpp"

#include <vorn_micro.hpp>

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

namespace vorn_micro_mod::detail {

namespace {

// Extra nodes beyond the polynomial degree of the basis products: the Fermi
// surface of diffuseness a = 0.7 fm needs them (convergence study in
// docs/micro_levels.md).
constexpr int extra_hermite_nodes = 56;
constexpr int extra_laguerre_nodes = 32;

// Newton steps polishing a Golub-Welsch node (two or three suffice).
constexpr int max_newton_steps = 8;
// Relative step below which a node counts as polished.
constexpr double newton_tolerance = 1e-15;

using tridiagonal_t = Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>;

// Eigen returns the eigenvalues in increasing order, which hermite_nodes relies on when it pairs
// node j with node count - 1 - j. The off-diagonal has one entry fewer than the diagonal.
std::vector<double> golub_welsch_nodes(const Eigen::VectorXd &diagonal,
                                       const Eigen::VectorXd &off_diagonal) {
    tridiagonal_t solver;
    solver.computeFromTridiagonal(diagonal, off_diagonal, Eigen::EigenvaluesOnly);
    const Eigen::VectorXd &values = solver.eigenvalues();
    return {values.data(), values.data() + values.size()};
}

// Orthonormal Hermite polynomial p_n(x) and p_(n-1)(x) (weight exp(-x^2)).
std::array<double, 2> hermite_pair(int n, double x) noexcept {
    // The zero start is harmless because its factor sqrt(k/(k+1)) vanishes at k = 0. For n = 0 the
    // pair is p_0 and 0.
    double previous = 0.0;
    double current = 1.0 / std::sqrt(std::sqrt(std::numbers::pi));
    for (int k = 0; k < n; ++k) {
        const double next = (x * std::sqrt(2.0 / (k + 1.0)) * current) -
                            (std::sqrt(k / (k + 1.0)) * previous);
        previous = current;
        current = next;
    }
    return {current, previous};
}

// Orthonormal Laguerre polynomial L_n(x) and L_(n-1)(x) (weight exp(-x)).
std::array<double, 2> laguerre_pair(int n, double x) noexcept {
    double previous = 0.0;
    double current = 1.0;
    for (int k = 0; k < n; ++k) {
        // At k = 0 this gives L_1 = 1 - x.
        const double next = (((2.0 * k + 1.0 - x) * current) - (k * previous)) / (k + 1.0);
        previous = current;
        current = next;
    }
    return {current, previous};
}

// Newton's method on p_n, with the slope built from p_n and p_(n-1), which the recurrence yields
// together. It converges to the right root only because the eigenvalues already lie very close to
// the nodes.
template <typename Pair, typename Derivative>
void polish(std::vector<double> &nodes, int n, Pair pair, Derivative derivative) noexcept {
    for (double &x : nodes) {
        for (int step = 0; step < max_newton_steps; ++step) {
            const auto [p, q] = pair(n, x);
            const double dx = p / derivative(n, x, p, q);
            x -= dx;
            // The added 1 makes the test absolute near zero; a purely relative one could hardly be
            // met by the middle node of an odd rule, whose value is 0.
            if (std::fabs(dx) <= newton_tolerance * (1.0 + std::fabs(x))) {
                break;
            }
        }
    }
}

std::vector<double> hermite_nodes(int n) {
    Eigen::VectorXd diagonal = Eigen::VectorXd::Zero(n);
    Eigen::VectorXd off(n - 1);
    for (int k = 1; k < n; ++k) {
        // Off-diagonal of the Jacobi matrix for the weight exp(-x^2); its diagonal is zero because
        // the weight is even. At least one node is required.
        off[k - 1] = std::sqrt(k / 2.0);
    }
    std::vector<double> nodes = golub_welsch_nodes(diagonal, off);
    // The slope is p_n' = sqrt(2n) p_(n-1).
    polish(nodes, n, hermite_pair,
           [](int m, double, double, double q) { return std::sqrt(2.0 * m) * q; });
    // Exactly symmetric about 0 (the rule is), so that mirror images of a
    // field are mirror images at the nodes to the bit.
    const auto count = static_cast<std::size_t>(n);
    for (std::size_t j = 0; j < count / 2; ++j) {
        // Half the distance between the mirror nodes: -1.0 and 1.0002 become -1.0001 and 1.0001.
        // Assigning x and -x makes the magnitudes identical, which averaging alone would leave to
        // rounding.
        const double x = 0.5 * (nodes[count - 1 - j] - nodes[j]);
        nodes[j] = -x;
        nodes[count - 1 - j] = x;
    }
    if (count % 2 == 1) {
        nodes[count / 2] = 0.0;
    }
    return nodes;
}

std::vector<double> laguerre_nodes(int n) {
    Eigen::VectorXd diagonal(n);
    Eigen::VectorXd off(n - 1);
    for (int k = 0; k < n; ++k) {
        diagonal[k] = 2.0 * k + 1.0;
    }
    for (int k = 1; k < n; ++k) {
        off[k - 1] = k;
    }
    std::vector<double> nodes = golub_welsch_nodes(diagonal, off);
    // The slope is L_n' = n (L_n - L_(n-1)) / x. The division is defined because Gauss-Laguerre
    // nodes are strictly positive.
    polish(nodes, n, laguerre_pair,
           [](int m, double x, double p, double q) { return m * (p - q) / x; });
    return nodes;
}

// Hermite functions phi_0..phi_count-1 at x (the Gaussian included).
std::vector<double> hermite_functions(int count, double x) {
    std::vector<double> phi(static_cast<std::size_t>(count));
    double previous = 0.0;
    // The Gaussian is put into the starting value and the recurrence carries it to every order. It
    // would underflow to zero beyond |x| of about 38, but the nodes of an n-point rule stay below
    // sqrt(2n + 1), about 12.5 for 77 nodes.
    double current = std::exp(-0.5 * x * x) / std::sqrt(std::sqrt(std::numbers::pi));
    for (int k = 0; k < count; ++k) {
        phi[static_cast<std::size_t>(k)] = current;
        const double next = (x * std::sqrt(2.0 / (k + 1.0)) * current) -
                            (std::sqrt(k / (k + 1.0)) * previous);
        previous = current;
        current = next;
    }
    return phi;
}

// ln(L!) as a plain sum: lgamma would be shorter but writes the global
// signgam, a data race between callers.
double log_factorial(int lambda) noexcept {
    // For lambda 0 and 1 the loop does not run and the sum is 0, which is ln 1.
    double sum = 0.0;
    for (int i = 2; i <= lambda; ++i) {
        sum += std::log(static_cast<double>(i));
    }
    return sum;
}

// u_n^L(eta), n = 0..count-1 (eta^(L/2) exp(-eta/2) included).
std::vector<double> laguerre_functions(int count, int lambda, double eta) {
    std::vector<double> u(static_cast<std::size_t>(count));
    const double l = lambda;
    double previous = 0.0;
    // Power, exponential and factorial are joined in one exponent, so none of them can overflow on
    // its own. Needs eta > 0: at 0 the logarithm is infinite, and for lambda = 0 the product would
    // be NaN.
    double current = std::exp((0.5 * l * std::log(eta)) - (0.5 * eta) - (0.5 * log_factorial(lambda)));
    for (int k = 0; k < count; ++k) {
        u[static_cast<std::size_t>(k)] = current;
        const double next = (((2.0 * k + 1.0 + l - eta) * current) -
                             (std::sqrt(k * (k + l)) * previous)) /
                            std::sqrt((k + 1.0) * (k + 1.0 + l));
        previous = current;
        current = next;
    }
    return u;
}

// Christoffel weight with the Gaussian folded in: 1 / sum_(k<n) f_k(x)^2.
double christoffel_weight(const std::vector<double> &functions, int n) noexcept {
    // Needs exactly the first n functions of an n-point rule, whatever else the vector holds. For
    // the one-point Hermite rule at x = 0, phi_0^2 is 1/sqrt(pi) and the weight sqrt(pi).
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        sum += functions[static_cast<std::size_t>(k)] * functions[static_cast<std::size_t>(k)];
    }
    return 1.0 / sum;
}

void fill_axial(oscillator_tables_t &t) {
    const auto nh = static_cast<std::size_t>(t.n_hermite);
    const int rows = t.n_max + 1;
    t.axial.assign(static_cast<std::size_t>(rows) * nh, 0.0);
    t.axial_derivative.assign(static_cast<std::size_t>(rows) * nh, 0.0);
    // The weight needs n_hermite functions, while the derivative of the last row needs phi_(n_max
    // + 1), hence n_max + 2. The larger count serves both.
    const int count = std::max(t.n_hermite, t.n_max + 2);
    for (std::size_t j = 0; j < nh; ++j) {
        const std::vector<double> phi = hermite_functions(count, t.xi[j]);
        // Each table carries the square root of the weight, so the product of two entries at a
        // node carries the whole weight.
        const double root_weight = std::sqrt(christoffel_weight(phi, t.n_hermite));
        for (int n = 0; n < rows; ++n) {
            const auto un = static_cast<std::size_t>(n);
            // d phi_n / d xi = sqrt(n/2) phi_(n-1) - sqrt((n+1)/2) phi_(n+1)
            const double lower = (n > 0) ? std::sqrt(n / 2.0) * phi[un - 1] : 0.0;
            const double derivative = lower - (std::sqrt((n + 1.0) / 2.0) * phi[un + 1]);
            t.axial[(un * nh) + j] = phi[un] * root_weight;
            t.axial_derivative[(un * nh) + j] = derivative * root_weight;
        }
    }
}

void fill_radial(oscillator_tables_t &t) {
    const auto nl = static_cast<std::size_t>(t.n_laguerre);
    t.radial_row_of_lambda.assign(static_cast<std::size_t>(t.n_max) + 1, 0);
    std::size_t rows = 0;
    for (int lambda = 0; lambda <= t.n_max; ++lambda) {
        // Rows are packed without gaps. For n_max = 4, lambda 0 to 4 have 3, 2, 2, 1 and 1 rows
        // and start at 0, 3, 5, 7 and 8, nine rows in all. This index must be complete before
        // radial_offset is used below.
        t.radial_row_of_lambda[static_cast<std::size_t>(lambda)] = rows;
        rows += static_cast<std::size_t>((t.n_max - lambda) / 2 + 1);
    }
    t.radial.assign(rows * nl, 0.0);
    t.radial_derivative.assign(rows * nl, 0.0);
    for (std::size_t k = 0; k < nl; ++k) {
        const double eta = t.eta[k];
        // The weight comes from the lambda = 0 functions for every lambda, because the factor
        // eta^(L/2) belongs to the functions and not to the rule. One set of nodes therefore
        // serves all lambda.
        const double root_weight =
            std::sqrt(christoffel_weight(laguerre_functions(t.n_laguerre, 0, eta), t.n_laguerre));
        const double inverse_root_eta = 1.0 / std::sqrt(eta);
        for (int lambda = 0; lambda <= t.n_max; ++lambda) {
            const int count = (t.n_max - lambda) / 2 + 1;
            const std::vector<double> u = laguerre_functions(count, lambda, eta);
            for (int n = 0; n < count; ++n) {
                const auto un = static_cast<std::size_t>(n);
                // (rho d/drho + L) u_n^L = (2L + 2n - eta) u_n^L - 2 sqrt(n (n + L)) u_(n-1)^L
                const double lower = (n > 0) ? 2.0 * std::sqrt(n * (n + 1.0 * lambda)) * u[un - 1] : 0.0;
                const double derivative = ((2.0 * lambda + 2.0 * n - eta) * u[un]) - lower;
                const std::size_t at = t.radial_offset(lambda, n) + k;
                t.radial[at] = u[un] * root_weight;
                t.radial_derivative[at] = derivative * inverse_root_eta * root_weight;
            }
        }
    }
}

}  // namespace

// For n_max = 12 this gives 69 nodes.
int default_hermite_nodes(int n_max) noexcept { return n_max + 1 + extra_hermite_nodes; }

// The integer division gives the largest n_perp of the basis, so n_max = 12 and 13 both get 39
// nodes.
int default_laguerre_nodes(int n_max) noexcept { return n_max / 2 + 1 + extra_laguerre_nodes; }

// The nodes must exist before the fill steps, which evaluate the functions at them. Both node
// counts must be at least 1.
oscillator_tables_t make_oscillator_tables(int n_max, int n_hermite, int n_laguerre) {
    oscillator_tables_t t;
    t.n_max = n_max;
    t.n_hermite = n_hermite;
    t.n_laguerre = n_laguerre;
    t.xi = hermite_nodes(n_hermite);
    t.eta = laguerre_nodes(n_laguerre);
    fill_axial(t);
    fill_radial(t);
    return t;
}

// Keeps the order of the nodes. Scaling by b_z preserves the exact mirror symmetry of xi, which
// mirror_row depends on.
node_grid_t make_node_grid(const oscillator_tables_t &tables, double b_perp, double b_z) {
    node_grid_t grid;
    grid.rho.reserve(tables.eta.size());
    grid.z.reserve(tables.xi.size());
    for (const double eta : tables.eta) {
        grid.rho.push_back(b_perp * std::sqrt(eta));
    }
    for (const double xi : tables.xi) {
        grid.z.push_back(b_z * xi);
    }
    return grid;
}

// Each n_max has its own flag, so concurrent callers of one size wait for a single build and other
// sizes are not held up. If a build throws, call_once leaves the flag unset and the next call
// tries again. A finished table is never replaced, so the reference stays valid until static
// destruction. The index is not checked: n_max must lie in 0..max_shells.
const oscillator_tables_t &default_oscillator_tables(int n_max) {
    static std::array<std::once_flag, max_shells + 1> built;
    static std::array<std::unique_ptr<const oscillator_tables_t>, max_shells + 1> tables;
    const auto at = static_cast<std::size_t>(n_max);
    std::call_once(built[at], [n_max, at] {
        tables[at] = std::make_unique<const oscillator_tables_t>(make_oscillator_tables(
            n_max, default_hermite_nodes(n_max), default_laguerre_nodes(n_max)));
    });
    return *tables[at];
}

}  // namespace vorn_micro_mod::detail
