// Profile function f(u) with its derivatives, and the local radius rho(z).
//
// f(u) = 1 - u^2 - sum_i [a_(2i) cos((i - 1/2) pi u) + a_(2i+1) sin(i pi u)].
// Every accumulation below is written in the order that makes results
// bit-reproducible; do not regroup the sums.
#include "constants.hpp"
#include "profile_internal.hpp"
#include "beak_scan_sum.hpp"

#include <vorn_parameterization.hpp>

#include <algorithm>
#include <array>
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
        terms_[count_++] = {ae, ao, cosine_factor(i), sine_factor(i),
                            static_cast<std::size_t>(i)};
    }
}

namespace {

// The trigonometric values of every term are taken first, back to back, and
// summed afterwards in the same increasing order: the independent libm calls
// then overlap in the processor instead of each waiting for the previous sum.
struct term_trig_t {
    double sin_c;  // sin(u kc)
    double cos_c;  // cos(u kc)
    double sin_s;  // sin(ks u)
    double cos_s;  // cos(ks u)
};

}  // namespace

void detail::profile_series_t::evaluate(double u, bool want_first, bool want_second,
                                        profile_value_t &out) const noexcept {
    std::array<term_trig_t, max_series_terms> trig;
    const bool want_any_derivative = want_first || want_second;
    if (want_any_derivative) {
        for (std::size_t t = 0; t < count_; ++t) {
            ::sincos(u * terms_[t].kc, &trig[t].sin_c, &trig[t].cos_c);
            ::sincos(terms_[t].ks * u, &trig[t].sin_s, &trig[t].cos_s);
        }
    } else {
        for (std::size_t t = 0; t < count_; ++t) {
            trig[t].cos_c = std::cos(u * terms_[t].kc);
            trig[t].sin_s = std::sin(terms_[t].ks * u);
        }
    }

    double series = 0.0;
    double first = 0.0;
    double second = 0.0;
    for (std::size_t t = 0; t < count_; ++t) {
        const term_t &term = terms_[t];
        const double tc = trig[t].cos_c * term.ae;
        const double ts = trig[t].sin_s * term.ao;
        series = (tc + ts) + series;
        if (want_any_derivative) {
            first = ((term.ao * term.ks) * trig[t].cos_s + first) -
                    trig[t].sin_c * (term.ae * term.kc);
        }
        if (want_second) {
            second = second - ((term.kc * term.kc) * tc + (term.ks * term.ks) * ts);
        }
    }
    out.f = (1.0 - u * u) - series;
    out.df_du = -((u + u) + first);
    out.d2f_du2 = -2.0 - second;
}

void detail::profile_series_t::f_on_beak_scan(
    std::span<double, beak_scan_points> f) const noexcept {
    beak_scan_f(*this, f);
}

detail::beak_minimum_t detail::beak_scan_minimum(std::span<const double> params) noexcept {
    std::array<double, beak_scan_points> f;
    beak_scan_f(profile_series_t(params), f);
    const beak_scan_points_t &grid = beak_scan_grid();
    beak_minimum_t minimum;
    for (std::size_t j = 0; j < beak_scan_points; ++j) {
        minimum.offer(f[j], grid.u[j]);
    }
    return minimum;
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
