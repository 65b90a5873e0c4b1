// Gauss-Legendre rules on [-1, 1], computed entirely at compile time.
//
// The rule of n nodes integrates every polynomial of degree 2n - 1 exactly.
// Its nodes are the roots of the Legendre polynomial P_n, found by Newton's
// method from the asymptotic estimate x_k ~ cos(pi (k - 1/4) / (n + 1/2)),
// with P_n and P_n' from the three-term recurrence.  The weights are
// w_k = 2 / ((1 - x_k^2) P_n'(x_k)^2).  Both are worked in long double and
// rounded once to double: the nodes come out correctly rounded, the weights
// within a few units in the last place (the outermost weights, where
// 1 - x_k^2 is small, inherit the long double rounding of their node).
//
// The rules are symmetric: only the positive nodes are stored, each standing
// for the pair +x_k, -x_k with the same weight.  The node count is even, so
// there is no node at 0.
//
// Each pair is a separate constant evaluation (one variable template per
// node), which keeps every evaluation far inside the compilers' step limits
// even for rules of several hundred nodes.
#ifndef VORN_PARAMETERIZATION_GAUSS_LEGENDRE_HPP
#define VORN_PARAMETERIZATION_GAUSS_LEGENDRE_HPP

#include <array>
#include <cstddef>
#include <limits>
#include <utility>

namespace vorn_parameterization_mod::detail {

// One symmetric pair of a rule: the nodes +node and -node, each with weight.
struct gauss_legendre_pair_t {
    double node = 0.0;
    double weight = 0.0;
};

namespace gauss_legendre {

using real_t = long double;

inline constexpr real_t pi = 3.14159265358979323846264338327950288L;

// The estimate's angle lies in (0, pi/2); the Taylor series of cos there has
// converged to below the long double epsilon after this many terms.
inline constexpr int cos_series_terms = 20;
// Newton's method from the asymptotic estimate converges quadratically: once
// a step is this small the node is exact to the working precision (the roots
// lie in (-1, 1)).  The loop is bounded all the same.
inline constexpr real_t newton_tolerance = 4 * std::numeric_limits<real_t>::epsilon();
inline constexpr int max_newton_steps = 100;

constexpr real_t absolute(real_t x) noexcept { return x < 0 ? -x : x; }

// cos(theta) for theta in [0, pi/2], by its Taylor series.  Only the starting
// point of Newton's method depends on it.
constexpr real_t cosine(real_t theta) noexcept {
    const real_t theta2 = theta * theta;
    real_t term = 1;
    real_t sum = 1;
    for (int k = 1; k <= cos_series_terms; ++k) {
        term = -term * theta2 / static_cast<real_t>((2 * k - 1) * (2 * k));
        sum += term;
    }
    return sum;
}

struct legendre_value_t {
    real_t p = 0;       // P_n(x)
    real_t dp_dx = 0;   // P_n'(x)
};

// P_n(x) by (k + 1) P_(k+1) = (2k + 1) x P_k - k P_(k-1), and P_n'(x) from
// (x^2 - 1) P_n' = n (x P_n - P_(n-1)); x is an interior point, never +-1.
constexpr legendre_value_t legendre(std::size_t n, real_t x) noexcept {
    real_t previous = 1;  // P_0
    real_t current = x;   // P_1
    for (std::size_t k = 1; k < n; ++k) {
        const auto kr = static_cast<real_t>(k);
        const real_t next = ((2 * kr + 1) * x * current - kr * previous) / (kr + 1);
        previous = current;
        current = next;
    }
    // (x - 1)(x + 1) rather than x^2 - 1: next to 1 the square cancels and
    // would cost the outermost weights a dozen digits' worth of ulps.
    const auto nr = static_cast<real_t>(n);
    return {current, nr * (x * current - previous) / ((x - 1) * (x + 1))};
}

// The k-th largest root of P_n (k = 1 .. n/2) and its weight.
constexpr gauss_legendre_pair_t pair(std::size_t n, std::size_t k) noexcept {
    const auto nr = static_cast<real_t>(n);
    real_t x = cosine(pi * (static_cast<real_t>(k) - 0.25L) / (nr + 0.5L));
    for (int step = 0; step < max_newton_steps; ++step) {
        const legendre_value_t value = legendre(n, x);
        const real_t dx = value.p / value.dp_dx;
        x -= dx;
        if (absolute(dx) <= newton_tolerance) {
            break;
        }
    }
    const real_t dp_dx = legendre(n, x).dp_dx;
    // (1 - x)(1 + x) rather than 1 - x^2: the outermost nodes lie close to 1.
    const real_t weight = 2 / ((1 - x) * (1 + x) * dp_dx * dp_dx);
    return {static_cast<double>(x), static_cast<double>(weight)};
}

template <std::size_t Nodes, std::size_t K>
inline constexpr gauss_legendre_pair_t pair_v = pair(Nodes, K + 1);

template <std::size_t Nodes, std::size_t... K>
constexpr std::array<gauss_legendre_pair_t, sizeof...(K)> pairs(std::index_sequence<K...>) noexcept {
    return {pair_v<Nodes, K>...};
}

}  // namespace gauss_legendre

// The n-node rule as n/2 symmetric pairs, the outermost node first.
template <std::size_t Nodes>
    requires(Nodes >= 2 && Nodes % 2 == 0)
inline constexpr std::array<gauss_legendre_pair_t, Nodes / 2> gauss_legendre_rule =
    gauss_legendre::pairs<Nodes>(std::make_index_sequence<Nodes / 2>{});

}  // namespace vorn_parameterization_mod::detail

#endif
