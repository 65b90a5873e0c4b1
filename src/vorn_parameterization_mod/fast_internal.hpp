// Internal form of the opt-in fast path.  The profile series is evaluated by
// angle addition from one sine and cosine of pi u/2 per point, over several
// points at once, instead of one libm call per term: results agree with the
// exact path to about 1e-14 relative, not to the bit.  The kernels are built
// twice, portably and for AVX2 with FMA, and chosen at run time.
#ifndef VORN_PARAMETERIZATION_FAST_INTERNAL_HPP
#define VORN_PARAMETERIZATION_FAST_INTERNAL_HPP

#include "constants.hpp"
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

const fast_kernels_t &portable_fast_kernels() noexcept;
// Only to be called when the processor has AVX2 and FMA.
const fast_kernels_t &avx2_fast_kernels() noexcept;

}  // namespace vorn_parameterization_mod::detail

#endif
