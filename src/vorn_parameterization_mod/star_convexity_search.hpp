// The golden-section search for the star-convexity shift and the verdict
// on it, written once over a judge that measures and compares, so that the
// exact path (plain measures and comparisons) and the fast path (measures
// from its grid, comparisons settled on exact values where the fast ones
// could decide otherwise) take the same steps with the same arithmetic.
//
// A judge provides
//   measure(s)        a handle of the measure g(s) (any copyable type);
//   greater(a, b)     whether g at a exceeds g at b, as the exact values say;
//   above(a, limit)   whether g at a exceeds limit, as the exact value says;
//   bracket(a, b)     that every later measure of the search lies in [a, b].
#ifndef VORN_PARAMETERIZATION_STAR_CONVEXITY_SEARCH_HPP
#define VORN_PARAMETERIZATION_STAR_CONVEXITY_SEARCH_HPP

#include "grid_internal.hpp"

#include <vorn_parameterization.hpp>

namespace vorn_parameterization_mod::detail {

// (sqrt(5) - 1)/2, the golden-section factor.
inline constexpr double golden_factor = 0.6180339887498949;
// The search stops once its bracket is no wider than this ...
inline constexpr double bracket_tolerance = 1e-6;
// ... or after this many updates.
inline constexpr int max_bracket_updates = 200;
// The shift found is accepted when the measure there is at most this.
inline constexpr double acceptance_measure = -0.01;
// A grid whose measure without shift is at or below this is clearly
// star-convex where it stands and is not moved.
inline constexpr double keep_in_place_measure = -0.1;

// Midpoint of the golden-section search of the measure on [-2c, 2c].
template <class Judge>
double golden_section_search_by(double c, Judge &judge) {
    const double two_c = 2.0 * c;
    double a = -two_c;
    double b = two_c;
    const double w = (two_c + two_c) * golden_factor;
    double x1 = two_c - w;
    double x2 = w - two_c;
    auto g1 = judge.measure(x1);
    auto g2 = judge.measure(x2);
    for (int update = 0; update < max_bracket_updates; ++update) {
        if (b - a <= bracket_tolerance) {
            break;
        }
        judge.bracket(a, b);
        // On a tie the lower end moves up.
        if (judge.greater(g2, g1)) {
            b = x2;
            x2 = x1;
            g2 = g1;
            x1 = b - (b - a) * golden_factor;
            g1 = judge.measure(x1);
        } else {
            a = x1;
            x1 = x2;
            g1 = g2;
            x2 = a + (b - a) * golden_factor;
            g2 = judge.measure(x2);
        }
    }
    return (a + b) * 0.5;
}

// Whether the grid is star-convex about the origin after the search's
// shift, and that shift (0 when the grid stays where it is).
template <class Judge>
star_convexity_verdict_t star_convexity_verdict_by(std::span<const double> params,
                                                   const rho_z_grid_t &grid, Judge &judge) {
    star_convexity_verdict_t verdict;
    // Both sentinel cases are decided by the measure alone, search or not:
    // an unfilled grid always fails, one without interior is always accepted
    // where it stands.
    if (!grid.initialized) {
        return verdict;
    }
    if (grid.n < 3) {
        verdict.accepted = true;
        return verdict;
    }
    const double c = params.empty() ? 0.0 : params[0];
    auto g0 = judge.measure(0.0);
    const double s_mid = golden_section_search_by(c, judge);
    auto g_mid = judge.measure(s_mid);
    if (judge.above(g_mid, acceptance_measure)) {
        return verdict;
    }
    verdict.accepted = true;
    if (judge.above(g0, keep_in_place_measure)) {
        verdict.shift = s_mid;
    }
    return verdict;
}

}  // namespace vorn_parameterization_mod::detail

#endif
