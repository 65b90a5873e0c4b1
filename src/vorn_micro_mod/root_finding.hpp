// The root of a rising function inside a bracket: Newton steps where they
// stay inside it, bisection where they would leave it or the slope is not
// positive.  Every step shrinks the bracket, so the search ends within
// max_steps even for a function that wiggles (the curvature-corrected
// smooth particle number may).
#ifndef VORN_MICRO_ROOT_FINDING_HPP
#define VORN_MICRO_ROOT_FINDING_HPP

#include <cmath>

namespace vorn_micro_mod::detail {

struct value_and_slope_t {
    double value;
    double slope;
};

// x in [low, high] with f(x).value = 0 to `tolerance` in x, for f(low) < 0 <=
// f(high); f returns the value and its derivative.
template <class F>
double bracketed_newton(F f, double low, double high, double tolerance, int max_steps) {
    double x = 0.5 * (low + high);
    for (int i = 0; i < max_steps && high - low > tolerance; ++i) {
        const value_and_slope_t v = f(x);
        if (v.value < 0.0) {
            low = x;
        } else {
            high = x;
        }
        const double newton = v.slope > 0.0 ? x - v.value / v.slope : low - 1.0;
        const double step = newton - x;
        x = newton > low && newton < high ? newton : 0.5 * (low + high);
        if (newton > low && newton < high && std::abs(step) < tolerance) {
            break;
        }
    }
    return x;
}

}  // namespace vorn_micro_mod::detail

#endif
