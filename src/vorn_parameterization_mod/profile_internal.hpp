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
#include <cstdint>
#include <span>

namespace vorn_parameterization_mod::detail {

// Angular factors of series term i (from 1): (i - 1/2) pi of its cosine,
// i pi of its sine, formed as every evaluation forms them.
[[nodiscard]] inline double cosine_factor(std::int64_t i) noexcept {
    return static_cast<double>(2 * i - 1) * half_pi;
}
[[nodiscard]] inline double sine_factor(std::int64_t i) noexcept {
    return static_cast<double>(i) * pi;
}

// The beak scan visits u = -0.999, then i*0.002 - 1 for i = 1..1000, clamped
// to [-0.999, 0.999]: the same 1001 points for every shape.
inline constexpr std::size_t beak_scan_points = 1001;
// The scan's points and 1 - u^2 there, built once.
struct beak_scan_points_t {
    std::array<double, beak_scan_points> u;
    std::array<double, beak_scan_points> one_minus_u2;
};
[[nodiscard]] const beak_scan_points_t &beak_scan_grid() noexcept;

// cos((i - 1/2) pi u_j) and sin(i pi u_j) of series term i at every point of
// the beak scan, formed by exactly the products and libm calls of
// profile_series_t::evaluate.  They do not depend on the shape, so each term's
// row is built once, on first use, thread-safely, and read-only afterwards
// (50 rows of 16 KiB at most, in static storage).
struct beak_scan_row_t {
    std::array<double, beak_scan_points> cos_c;
    std::array<double, beak_scan_points> sin_s;
};
[[nodiscard]] const beak_scan_row_t &beak_scan_row(std::size_t term_index) noexcept;

// The lowest f of the beak scan and where it lies.  Strictly smaller only:
// of equal minima the smallest u wins, and a NaN never becomes the minimum.
struct beak_minimum_t {
    double f_min = largest_double;
    double u_at_min = 0.0;
    void offer(double f, double u) noexcept {
        if (f < f_min) {
            f_min = f;
            u_at_min = u;
        }
    }
};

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

    // f at every point of the beak scan (f[j] at beak_scan_grid().u[j]), from the
    // tabulated trigonometry of those points: the same bits as f(u_j).
    void f_on_beak_scan(std::span<double, beak_scan_points> f) const noexcept;

    // visit(term index i, a_(2i), a_(2i+1)) for every term, in increasing order.
    template <class Visit>
    void for_each_term(Visit visit) const noexcept {
        for (std::size_t t = 0; t < count_; ++t) {
            visit(terms_[t].index, terms_[t].ae, terms_[t].ao);
        }
    }

private:
    struct term_t {
        double ae;  // cosine coefficient a_(2i)
        double ao;  // sine coefficient a_(2i+1)
        double kc;  // (2i - 1) pi/2
        double ks;  // i pi
        std::size_t index;  // i, from 1
    };
    // Only the first count_ entries are ever written or read.
    std::array<term_t, max_series_terms> terms_;
    std::size_t count_ = 0;
};

// The beak scan's minimum for params, point after point.
[[nodiscard]] beak_minimum_t beak_scan_minimum(std::span<const double> params) noexcept;
// The same bits, four points at a time with AVX2 (the same products and sums
// in the same order, without contraction); only to be called when the
// processor has AVX2 and FMA (the fast path's AVX2 kernels).
[[nodiscard]] beak_minimum_t beak_scan_minimum_avx2(std::span<const double> params) noexcept;
using beak_scan_t = beak_minimum_t (*)(std::span<const double> params) noexcept;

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
