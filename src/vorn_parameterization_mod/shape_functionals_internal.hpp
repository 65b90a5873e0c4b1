// The quadratures behind the shape functionals B_s, B_c and B_k, with their
// node rules passed in, so that the library's fixed rules and the
// convergence study (bench/functionals_convergence.cpp), which doubles them,
// run the very same code.
#ifndef VORN_PARAMETERIZATION_SHAPE_FUNCTIONALS_INTERNAL_HPP
#define VORN_PARAMETERIZATION_SHAPE_FUNCTIONALS_INTERNAL_HPP

#include "gauss_legendre.hpp"
#include "profile_internal.hpp"

#include <vorn_parameterization.hpp>

#include <span>

namespace vorn_parameterization_mod::detail {

using rule_span_t = std::span<const gauss_legendre_pair_t>;

// The rules one evaluation uses: `surface` for the single integrals of B_s
// and B_k over u in [-1, 1]; `outer` for the outer variable of the Coulomb
// double integral over [-1, 1]; `inner` for each of the two graded halves of
// its inner integral (the rule maps [-1, 1] onto t in [0, 1]).
struct functional_rules_t {
    rule_span_t surface;
    rule_span_t outer;
    rule_span_t inner;
};

// The rules the library uses for a vector whose highest contributing series
// term has index `highest_term` (1 for the spheroid (c), 2 for a3/a4, ...).
functional_rules_t library_rules(std::size_t highest_term) noexcept;

// The Gauss-Legendre rule of `nodes` nodes (48, 64, 96, 128, 192, 256, 384,
// 512, 768, 1024, 2048, 4096): a compiled one where a tier has it, else built
// once at run time; an empty span for any other count.
rule_span_t rule_of(std::size_t nodes) noexcept;

// Index of the highest series term that contributes (0 for an empty series).
std::size_t highest_series_term(std::span<const double> params) noexcept;

// B_s, B_c, B_k of a vector that passed validation (c = params[0] > 0 and
// f > 0 inside), by the given rules.
vorn_shape_functionals_t integrate_shape_functionals(std::span<const double> params,
                                                     const functional_rules_t &rules) noexcept;

// B_s, B_c, B_k as the library reports them: the tier's rules, checked by
// doubling the surface rule; where the tier does not resolve the surface,
// every rule is doubled until two successive results agree.  False when the
// largest rules still disagree (functionals then holds their last values).
bool converged_shape_functionals(std::span<const double> params,
                                 vorn_shape_functionals_t &functionals) noexcept;

}  // namespace vorn_parameterization_mod::detail

#endif
