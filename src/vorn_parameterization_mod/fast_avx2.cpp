// The fast kernels for processors with AVX2 and FMA: four lanes, glibc's
// vector sine and cosine (libmvec).  Only the code below the target pragma
// uses these instructions, and it runs only after the processor was checked.
#include "fast_internal.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>

// clang (the fuzz and sanitizer builds) ignores GCC's target pragma and has
// its own for the same thing.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

// glibc's vector variants for AVX2 (x86_64 vector function ABI, libmvec):
// their names are fixed by that ABI.
extern "C" __m256d _ZGVdN4v_sin(__m256d x);  // NOLINT(bugprone-reserved-identifier)
extern "C" __m256d _ZGVdN4v_cos(__m256d x);  // NOLINT(bugprone-reserved-identifier)

namespace vorn_parameterization_mod::detail {

namespace {

using pack_t = double __attribute__((vector_size(4 * sizeof(double))));
using mask_t = decltype(pack_t{} < pack_t{});

struct lanes_t {
    static constexpr std::size_t width = 4;
    static void sincos(pack_t x, pack_t &s, pack_t &c) noexcept {
        s = reinterpret_cast<pack_t>(_ZGVdN4v_sin(reinterpret_cast<__m256d>(x)));
        c = reinterpret_cast<pack_t>(_ZGVdN4v_cos(reinterpret_cast<__m256d>(x)));
    }
    static pack_t sqrt(pack_t x) noexcept {
        return reinterpret_cast<pack_t>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x)));
    }
};

#include "fast_kernel.inl"

}  // namespace

const fast_kernels_t &avx2_fast_kernels() noexcept {
    static constexpr fast_kernels_t kernels{"avx2-fma", fill_grid_kernel, radii_kernel,
                                                 largest_term_kernel, cosines_kernel};
    return kernels;
}

}  // namespace vorn_parameterization_mod::detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

namespace vorn_parameterization_mod::detail {

// Other processors have only the portable kernels.
const fast_kernels_t &avx2_fast_kernels() noexcept { return portable_fast_kernels(); }

}  // namespace vorn_parameterization_mod::detail

#endif
