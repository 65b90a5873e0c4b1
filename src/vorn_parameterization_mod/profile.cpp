// Profile function f(u) with its derivatives, and the local radius rho(z).
//
// f(u) = 1 - u^2 - sum_i [a_(2i) cos((i - 1/2) pi u) + a_(2i+1) sin(i pi u)].
// Every accumulation below is written in the order that makes results
// bit-reproducible; do not regroup the sums.
#include "constants.hpp"
#include "profile_internal.hpp"

#include <vorn_parameterization.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn_parameterization_mod {

namespace {

// Number of series terms: min(floor((n + 2)/2) + 1, 50), at least 2.  Worked
// in 64 bits so that no vector length overflows.
std::int64_t series_terms(std::span<const double> params) noexcept {
    const auto n = static_cast<std::int64_t>(params.size());
    return std::min((n + 2) / 2 + 1, detail::max_series_terms);
}

// Coefficient a_k for k >= 3, 0 past the end of the vector.
double coefficient_at(std::span<const double> params, std::int64_t k) noexcept {
    const auto position = static_cast<std::size_t>(k - 1);
    return position <= params.size() ? params[position - 1] : 0.0;
}

}  // namespace

void detail::evaluate_profile(std::span<const double> params, double u, bool want_first,
                              bool want_second, profile_value_t &out) noexcept {
    const std::int64_t terms = series_terms(params);
    // a2 is derived once per evaluation; every other coefficient is read directly.
    const double a2 = compute_vorn_a2_f(params);
    const bool want_any_derivative = want_first || want_second;

    double series = 0.0;
    double first = 0.0;
    double second = 0.0;
    for (std::int64_t i = 1; i <= terms; ++i) {
        const double ae = (i == 1) ? a2 : coefficient_at(params, 2 * i);
        const double ao = coefficient_at(params, 2 * i + 1);
        // A pair of negligible coefficients costs no trigonometry at all.
        if (std::fabs(ae) < negligible_coefficient && std::fabs(ao) < negligible_coefficient) {
            continue;
        }
        const double kc = static_cast<double>(2 * i - 1) * half_pi;
        const double ks = static_cast<double>(i) * pi;
        const double cos_arg = u * kc;
        const double sin_arg = ks * u;
        double sin_c = 0.0;
        double cos_c = 0.0;
        double sin_s = 0.0;
        double cos_s = 0.0;
        if (want_any_derivative) {
            ::sincos(cos_arg, &sin_c, &cos_c);
            ::sincos(sin_arg, &sin_s, &cos_s);
        } else {
            cos_c = std::cos(cos_arg);
            sin_s = std::sin(sin_arg);
        }
        const double tc = cos_c * ae;
        const double ts = sin_s * ao;
        series = (tc + ts) + series;
        if (want_any_derivative) {
            first = ((ao * ks) * cos_s + first) - sin_c * (ae * kc);
        }
        if (want_second) {
            second = second - ((kc * kc) * tc + (ks * ks) * ts);
        }
    }
    out.f = (1.0 - u * u) - series;
    out.df_du = -((u + u) + first);
    out.d2f_du2 = -2.0 - second;
}

void compute_vorn_f_and_derivatives_s(std::span<const double> params, double u, double &f,
                                      double *df_du, double *d2f_du2) noexcept {
    detail::profile_value_t value;
    detail::evaluate_profile(params, u, df_du != nullptr, d2f_du2 != nullptr, value);
    f = value.f;
    if (df_du != nullptr) {
        *df_du = value.df_du;
    }
    if (d2f_du2 != nullptr) {
        *d2f_du2 = value.d2f_du2;
    }
}

void compute_rho_at_z_s(std::span<const double> params, double z, double z_shift, double &rho,
                        double *drho_dz) noexcept {
    rho = 0.0;
    if (drho_dz != nullptr) {
        *drho_dz = 0.0;
    }
    if (params.empty()) {
        return;
    }
    const double c = params[0];
    if (c <= detail::min_elongation) {
        return;
    }
    const double ic = 1.0 / c;
    const double u = (z - z_shift) * ic;
    // Beyond the cut the point is a tip or outside the shape.
    if (std::fabs(u) >= detail::tip_cut_u) {
        return;
    }
    detail::profile_value_t value;
    if (drho_dz != nullptr) {
        detail::evaluate_profile(params, u, true, false, value);
        if (value.f > 0.0) {
            rho = std::sqrt(ic * value.f);
            *drho_dz = value.df_du / ((c + c) * std::sqrt(c * value.f));
        }
        return;
    }
    detail::evaluate_profile(params, u, false, false, value);
    if (value.f > 0.0) {
        rho = std::sqrt(value.f * ic);
    }
}

}  // namespace vorn_parameterization_mod
