// Internal form of the profile evaluation.  The series of a parameter vector
// is prepared once (a2 derived, negligible pairs dropped, angular factors
// formed) and then evaluated at as many points as a caller needs: the grid
// builder, the beak scan, the root finding and the neck refinement all use it.
// Evaluating a prepared series gives exactly the bits of the term-by-term
// definition, since the dropped pairs contribute nothing and the remaining
// terms are summed in the same increasing order.
#ifndef VORN_PARAMETERIZATION_PROFILE_INTERNAL_HPP
#define VORN_PARAMETERIZATION_PROFILE_INTERNAL_HPP

#include "constants.hpp"

#include <array>
#include <cstddef>
#include <span>

namespace vorn_parameterization_mod::detail {

struct profile_value_t {
    double f = 0.0;
    double df_du = 0.0;    // meaningful only when asked for
    double d2f_du2 = 0.0;  // meaningful only when asked for
};

// The terms of f(u) that contribute, in increasing order.
class profile_series_t {
public:
    explicit profile_series_t(std::span<const double> params) noexcept;

    // f(u), and f'(u) / f''(u) when asked for; the derivative series are
    // accumulated only when needed.
    void evaluate(double u, bool want_first, bool want_second,
                  profile_value_t &out) const noexcept;

    [[nodiscard]] double f(double u) const noexcept {
        profile_value_t value;
        evaluate(u, false, false, value);
        return value.f;
    }

private:
    struct term_t {
        double ae;  // cosine coefficient a_(2i)
        double ao;  // sine coefficient a_(2i+1)
        double kc;  // (2i - 1) pi/2
        double ks;  // i pi
    };
    // Only the first count_ entries are ever written or read.
    std::array<term_t, max_series_terms> terms_;
    std::size_t count_ = 0;
};

// rho(z) and drho/dz of a shape with elongation c (> 1e-10 or NaN) whose
// profile centre lies at z_shift.
class local_radius_t {
public:
    local_radius_t(std::span<const double> params, double z_shift) noexcept;

    // rho at z; drho/dz too when asked for.  Zeros outside the shape.
    void evaluate(double z, double &rho, double *drho_dz) const noexcept;

private:
    profile_series_t series_;
    double c_;
    double ic_;  // 1/c, formed once
    double z_shift_;
};

}  // namespace vorn_parameterization_mod::detail

#endif
