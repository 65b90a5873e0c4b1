// The beak scan for processors with AVX2, for the fast path: the exact scan's
// bits (status 4 and its message need them), four points at a time.  This
// unit keeps the library's -ffp-contract=off; only the target differs.
#include "profile_internal.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstddef>

#include "avx2_target_begin.inc"

#include "beak_scan_sum.hpp"

namespace vorn_parameterization_mod::detail {

namespace {

// The smallest of the values that are not NaN (largest_double when none):
// min_pd(f, m) is f < m ? f : m lane by lane, as the scalar scan compares.
double smallest(const std::array<double, beak_scan_points> &f) noexcept {
    __m256d m = _mm256_set1_pd(largest_double);
    std::size_t j = 0;
    for (; j + 4 <= beak_scan_points; j += 4) {
        m = _mm256_min_pd(_mm256_loadu_pd(&f[j]), m);
    }
    alignas(32) std::array<double, 4> lanes{};
    _mm256_store_pd(lanes.data(), m);
    double least = largest_double;
    for (const double v : lanes) least = v < least ? v : least;
    for (; j < beak_scan_points; ++j) least = f[j] < least ? f[j] : least;
    return least;
}

}  // namespace

beak_minimum_t beak_scan_minimum_avx2(std::span<const double> params) noexcept {
    std::array<double, beak_scan_points> f;
    beak_scan_f(profile_series_t(params), f);
    const double least = smallest(f);
    beak_minimum_t minimum;
    if (!(least < largest_double)) {
        return minimum;  // no value below the start: the scalar scan takes none either
    }
    // The scalar scan keeps the first point that reaches the minimum (later
    // equal values are not strictly smaller), with that point's own value
    // (of 0 and -0, the first one's sign).
    const beak_scan_points_t &grid = beak_scan_grid();
    for (std::size_t j = 0; j < beak_scan_points; ++j) {
        if (f[j] == least) {
            minimum.f_min = f[j];
            minimum.u_at_min = grid.u[j];
            break;
        }
    }
    return minimum;
}

}  // namespace vorn_parameterization_mod::detail

#include "avx2_target_end.inc"

#endif
