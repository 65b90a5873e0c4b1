// The parameter vector (c, a3, a4, ...) and its two derived quantities: the
// volume-conserving a2 and the centre-of-mass shift.  The sums run in
// increasing index order and each term is formed exactly as written, which
// keeps results bit-reproducible.
#include "constants.hpp"

#include <vorn_parameterization.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vorn_parameterization_mod {

namespace {

// Highest d of a_(2d) in the a2 rule (a100) and highest m of a_(2m+1) in the
// shift (a101).
constexpr std::int32_t last_even_half_index = 50;
constexpr std::int32_t last_odd_half_index = 50;

}  // namespace

double compute_vorn_a2_f(std::span<const double> params) noexcept {
    double sum = 0.0;
    for (std::int32_t d = 2; d <= last_even_half_index; ++d) {
        // a_(2d) sits at 1-based position 2d - 1; later even coefficients are absent too.
        const auto position = static_cast<std::size_t>(2 * d - 1);
        if (position > params.size()) {
            break;
        }
        const double a = params[position - 1];
        if (std::fabs(a) < detail::negligible_coefficient) {
            continue;
        }
        const double signed_a = (d % 2 == 0) ? a : -a;
        sum += signed_a / static_cast<double>(2 * d - 1);
    }
    return sum;
}

double get_vorn_coefficient_f(std::span<const double> params, std::int32_t k) noexcept {
    if (k <= 1) {
        return 0.0;  // a1 does not exist; a0 and below are meaningless
    }
    if (k == 2) {
        return compute_vorn_a2_f(params);
    }
    const auto position = static_cast<std::size_t>(k - 1);
    if (position > params.size()) {
        return 0.0;
    }
    return params[position - 1];
}

double compute_vorn_z_shift_f(std::span<const double> params) noexcept {
    if (params.empty()) {
        return 0.0;
    }
    const double c = params[0];
    if (c <= detail::min_elongation) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::int32_t m = 1; m <= last_odd_half_index; ++m) {
        const double a = get_vorn_coefficient_f(params, 2 * m + 1);
        if (std::fabs(a) < detail::negligible_coefficient) {
            continue;
        }
        const double signed_a = (m % 2 == 1) ? a : -a;
        sum = signed_a / static_cast<double>(m) + sum;
    }
    return (c * detail::three_over_two_pi) * sum;
}

}  // namespace vorn_parameterization_mod
