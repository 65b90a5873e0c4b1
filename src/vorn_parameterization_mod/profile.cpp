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

detail::profile_series_t::profile_series_t(std::span<const double> params) noexcept {
    const std::int64_t terms = series_terms(params);
    const double a2 = compute_vorn_a2_f(params);
    for (std::int64_t i = 1; i <= terms; ++i) {
        const double ae = (i == 1) ? a2 : coefficient_at(params, 2 * i);
        const double ao = coefficient_at(params, 2 * i + 1);
        // A pair of negligible coefficients contributes nothing and costs no
        // trigonometry; a pair with one coefficient above the threshold is
        // evaluated in full, its tiny partner included.
        if (std::fabs(ae) < negligible_coefficient && std::fabs(ao) < negligible_coefficient) {
            continue;
        }
        terms_[count_++] = {ae, ao, static_cast<double>(2 * i - 1) * half_pi,
                            static_cast<double>(i) * pi};
    }
}

namespace {

// The series with both derivative sums, or with the first one alone; a
// compile-time choice keeps the test out of the loop.
template <bool WantSecond, class Terms>
void accumulate_with_derivatives(const Terms &terms, std::size_t count, double u, double &series,
                                 double &first, double &second) noexcept {
    for (std::size_t t = 0; t < count; ++t) {
        const auto &term = terms[t];
        double sin_c = 0.0;
        double cos_c = 0.0;
        double sin_s = 0.0;
        double cos_s = 0.0;
        ::sincos(u * term.kc, &sin_c, &cos_c);
        ::sincos(term.ks * u, &sin_s, &cos_s);
        const double tc = cos_c * term.ae;
        const double ts = sin_s * term.ao;
        series = (tc + ts) + series;
        first = ((term.ao * term.ks) * cos_s + first) - sin_c * (term.ae * term.kc);
        if constexpr (WantSecond) {
            second = second - ((term.kc * term.kc) * tc + (term.ks * term.ks) * ts);
        }
    }
}

}  // namespace

void detail::profile_series_t::evaluate(double u, bool want_first, bool want_second,
                                        profile_value_t &out) const noexcept {
    double series = 0.0;
    double first = 0.0;
    double second = 0.0;
    if (want_second) {
        accumulate_with_derivatives<true>(terms_, count_, u, series, first, second);
    } else if (want_first) {
        accumulate_with_derivatives<false>(terms_, count_, u, series, first, second);
    } else {
        for (std::size_t t = 0; t < count_; ++t) {
            const term_t &term = terms_[t];
            const double tc = std::cos(u * term.kc) * term.ae;
            const double ts = std::sin(term.ks * u) * term.ao;
            series = (tc + ts) + series;
        }
    }
    out.f = (1.0 - u * u) - series;
    out.df_du = -((u + u) + first);
    out.d2f_du2 = -2.0 - second;
}

detail::local_radius_t::local_radius_t(std::span<const double> params, double z_shift) noexcept
    : series_(params),
      c_(params.empty() ? 0.0 : params[0]),
      ic_(1.0 / c_),
      z_shift_(z_shift) {}

void detail::local_radius_t::evaluate(double z, double &rho, double *drho_dz) const noexcept {
    rho = 0.0;
    if (drho_dz != nullptr) {
        *drho_dz = 0.0;
    }
    const double u = (z - z_shift_) * ic_;
    // Beyond the cut the point is a tip or outside the shape.
    if (std::fabs(u) >= tip_cut_u) {
        return;
    }
    profile_value_t value;
    if (drho_dz != nullptr) {
        series_.evaluate(u, true, false, value);
        if (value.f > 0.0) {
            rho = std::sqrt(ic_ * value.f);
            *drho_dz = value.df_du / ((c_ + c_) * std::sqrt(c_ * value.f));
        }
        return;
    }
    series_.evaluate(u, false, false, value);
    if (value.f > 0.0) {
        rho = std::sqrt(value.f * ic_);
    }
}

void compute_vorn_f_and_derivatives_s(std::span<const double> params, double u, double &f,
                                      double *df_du, double *d2f_du2) noexcept {
    detail::profile_value_t value;
    detail::profile_series_t(params).evaluate(u, df_du != nullptr, d2f_du2 != nullptr, value);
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
    // An empty vector or an unusable elongation has no shape: zeros.
    if (params.empty() || params[0] <= detail::min_elongation) {
        rho = 0.0;
        if (drho_dz != nullptr) {
            *drho_dz = 0.0;
        }
        return;
    }
    detail::local_radius_t(params, z_shift).evaluate(z, rho, drho_dz);
}

}  // namespace vorn_parameterization_mod
