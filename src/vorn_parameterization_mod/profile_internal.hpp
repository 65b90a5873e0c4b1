// Internal form of the profile evaluation, shared by the public procedures,
// the grid builder, the validation scan and the neck refinement.
#ifndef VORN_PARAMETERIZATION_PROFILE_INTERNAL_HPP
#define VORN_PARAMETERIZATION_PROFILE_INTERNAL_HPP

#include <span>

namespace vorn_parameterization_mod::detail {

struct profile_value_t {
    double f = 0.0;
    double df_du = 0.0;    // meaningful only when asked for
    double d2f_du2 = 0.0;  // meaningful only when asked for
};

// f(u), and f'(u) / f''(u) when asked for; the derivative series are
// accumulated only when needed.
void evaluate_profile(std::span<const double> params, double u, bool want_first,
                      bool want_second, profile_value_t &out) noexcept;

}  // namespace vorn_parameterization_mod::detail

#endif
