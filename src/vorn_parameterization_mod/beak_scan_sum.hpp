// The sums of the beak scan, shared by the translation unit of the exact
// path and by the AVX2 one, which compiles the same loops for four points at
// a time: the same products and sums in the same order, no contraction in
// either unit, so the same bits.  Internal linkage on purpose: each unit
// keeps its own copy, compiled for its own instruction set.
#ifndef VORN_PARAMETERIZATION_BEAK_SCAN_SUM_HPP
#define VORN_PARAMETERIZATION_BEAK_SCAN_SUM_HPP

#include "profile_internal.hpp"

#include <array>
#include <cstddef>
#include <span>

namespace vorn_parameterization_mod::detail {
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): one copy per instruction set

// f at every point of the beak scan: the sums of evaluate() without
// derivatives, each point's terms added in the same increasing order; taking
// the terms in the outer loop only interleaves the independent points.
inline void beak_scan_f(const profile_series_t &series, std::span<double, beak_scan_points> f) noexcept {
    std::array<double, beak_scan_points> sums{};
    series.for_each_term([&sums](std::size_t index, double ae, double ao) {
        const beak_scan_row_t &row = beak_scan_row(index);
        for (std::size_t j = 0; j < beak_scan_points; ++j) {
            const double tc = row.cos_c[j] * ae;
            const double ts = row.sin_s[j] * ao;
            sums[j] = (tc + ts) + sums[j];
        }
    });
    const beak_scan_points_t &grid = beak_scan_grid();
    for (std::size_t j = 0; j < beak_scan_points; ++j) {
        f[j] = grid.one_minus_u2[j] - sums[j];
    }
}

}  // namespace
}  // namespace vorn_parameterization_mod::detail

#endif
