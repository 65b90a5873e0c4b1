// Internal form of the opt-in fast path.  The profile series is evaluated by
// angle addition from one sine and cosine of pi u/2 per point, over several
// points at once, instead of one libm call per term: radii agree with the
// exact path to a few 1e-14 relative, not to the bit.  The kernels are built
// twice, portably and for AVX2 with FMA, and chosen at run time.
#ifndef VORN_PARAMETERIZATION_FAST_INTERNAL_HPP
#define VORN_PARAMETERIZATION_FAST_INTERNAL_HPP

#include "constants.hpp"
#include "grid_internal.hpp"
#include "profile_internal.hpp"

#include <vorn_parameterization.hpp>

#include <array>
#include <cstddef>
#include <span>

namespace vorn_parameterization_mod::detail {

// The series of a vector with every term up to the last one that counts:
// term i (from 1) has cos((2i - 1) theta) and sin(2i theta), theta = pi u/2,
// and a skipped term simply has zero coefficients.
struct fast_series_t {
    std::size_t terms = 0;
    std::array<double, max_series_terms> ae{};     // a_(2i), a2 derived
    std::array<double, max_series_terms> ao{};     // a_(2i+1)
    std::array<double, max_series_terms> ae_kc{};  // a_(2i) (i - 1/2) pi
    std::array<double, max_series_terms> ao_ks{};  // a_(2i+1) i pi
    double c = 0.0;
    double ic = 0.0;  // 1/c
    double z_shift = 0.0;
    // Bound on the size of f's terms and of their derivatives' factors, for
    // judging how close to zero a fast value may stray from the exact one.
    double scale = 1.0;

    fast_series_t(std::span<const double> params, double z_shift_in) noexcept;
};

// The placement of a shape seen from the origin, as the spherical radius
// reads it.
struct fast_ray_frame_t {
    bool usable = false;  // the record has parameters and a usable elongation
    double top = 0.0;     // z_shift + c
    double bottom = 0.0;  // |z_shift - c|
};

// One implementation of the kernels.
struct fast_kernels_t {
    const char *name;
    // rho and drho/dz at the n points z of a shape centred at 0.
    void (*fill_grid)(const fast_series_t &series, std::size_t n, const double *z, double *rho,
                      double *drho_dz) noexcept;
    // R and dR/dtheta at n values of cos(theta).  An angle whose root search
    // came too close to a decision of the exact search to be sure of ending
    // where that one ends gets a NaN radius, for the exact path to fill.
    void (*radii)(const fast_series_t &series, const fast_ray_frame_t &frame,
                  const double *cos_theta, std::size_t n, double *r, double *dr_dtheta) noexcept;
    // The star-convexity measure's largest interior term (grid_internal.hpp).
    double (*largest_term)(const double *z, const double *rho, const double *drho_dz,
                           std::size_t points, double s) noexcept;
    // The beak scan's minimum, the exact scan's bits.
    beak_scan_t beak_scan;
    // cos of n angles (a few units in the last place).
    void (*cosines)(const double *theta, std::size_t n, double *cos_theta) noexcept;
};

// The judge of the star-convexity search on a fast grid, moved by the
// centre-of-mass shift (fast_star_convexity.cpp): its comparisons are those
// of the exact path on the exact grid.  `spacing` is the grid's z spacing
// before the move, `scale` the series' scale.
class fast_star_judge_t {
public:
    // A measure of the search, with what was learnt about its exact value.
    struct measured_t {
        double s = 0.0;
        double value = 0.0;  // the fast grid's measure at s
        bool bounded = false;
        double lo = 0.0;  // the exact measure lies in [lo, hi]
        double hi = 0.0;
        bool exact_known = false;
        double exact = 0.0;
        long generation = 0;  // of the point list lo and hi came from
    };

    fast_star_judge_t(std::span<const double> params, const rho_z_grid_t &grid, double spacing,
                      double scale, interior_measure_fn largest_term) noexcept;

    [[nodiscard]] measured_t measure(double s) const noexcept;
    [[nodiscard]] bool greater(measured_t &a, measured_t &b);
    [[nodiscard]] bool above(measured_t &a, double limit);
    void bracket(double a, double b);

private:
    [[nodiscard]] static double subtraction_slack(double a, double b) noexcept;
    [[nodiscard]] std::size_t interior_end() const noexcept;
    void prepare();
    void term_error(double rho, double slope, double &per_distance, double &fixed) const noexcept;
    [[nodiscard]] double spread(double s) const noexcept;
    void prepare_points();
    void take_exact(std::size_t i);
    void draw_up_list(double a, double b);
    struct reach_t {
        double lowest;   // t_i(s) - distance
        double highest;  // t_i(s) + distance
    };
    [[nodiscard]] reach_t reach_at(std::size_t i, double s) const noexcept;
    template <class Visit>
    void for_each_point(double s, Visit visit) const;
    void bound(measured_t &m);
    [[nodiscard]] double exact_measure(measured_t &m);

    std::span<const double> params_;
    const rho_z_grid_t &grid_;
    double spacing_;
    double c_;
    double f_error_;  // bound on |f_fast - f_exact|
    interior_measure_fn largest_term_;
    bool prepared_ = false;
    double largest_per_distance_ = 0.0;
    double largest_fixed_ = 0.0;
    double largest_distance_ = 0.0;
    // Per interior point, once a comparison needs them: rho and drho/dz
    // (the grid's, or the exact ones where exact_ is 1), the error terms of
    // the term (0 for exact values), and t_i + distance at s = reach_s_.
    double_array_t bound_rho_;
    double_array_t bound_drho_;
    double_array_t per_distance_;
    double_array_t fixed_;
    double_array_t exact_;
    double_array_t reach_;
    double reach_s_ = 0.0;
    // The points that can hold the maximum for s in [list_a_, list_b_]
    // (indices), once drawn up; generation_ counts the lists.
    double_array_t list_;
    std::size_t list_size_ = 0;
    bool list_valid_ = false;
    double list_a_ = 0.0;
    double list_b_ = 0.0;
    long generation_ = 0;
};

const fast_kernels_t &portable_fast_kernels() noexcept;
// Only to be called when the processor has AVX2 and FMA.
const fast_kernels_t &avx2_fast_kernels() noexcept;

}  // namespace vorn_parameterization_mod::detail

#endif
