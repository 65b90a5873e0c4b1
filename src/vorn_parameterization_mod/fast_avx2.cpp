// The fast kernels for processors with AVX2 and FMA: four lanes, glibc's
// vector sine and cosine (libmvec).  Only the code below the target pragma
// uses these instructions, and it runs only after the processor was checked.
#include "fast_internal.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>

#include "avx2_target_begin.inc"

// glibc's vector variants for AVX2 (x86_64 vector function ABI, libmvec):
// their names are fixed by that ABI.
extern "C" __m256d _ZGVdN4v_sin(__m256d x);  // NOLINT(bugprone-reserved-identifier)
extern "C" __m256d _ZGVdN4v_cos(__m256d x);  // NOLINT(bugprone-reserved-identifier)

namespace vorn_parameterization_mod::detail {

namespace {

using half_t = double __attribute__((vector_size(4 * sizeof(double))));
using half_mask_t = decltype(half_t{} < half_t{});

#define VORN_ALWAYS_INLINE inline __attribute__((always_inline))

// Two AVX2 registers as one pack of eight lanes: the root searches of two
// blocks of four angles advance side by side, so that each one's chain of
// dependent operations (rotations, square root, divisions) overlaps with the
// other's.  Each operation is the same on both halves.
template <class H>
struct dual_t {
    H lo;
    H hi;
    VORN_ALWAYS_INLINE auto operator[](std::size_t k) const noexcept { return k < 4 ? lo[k] : hi[k - 4]; }
};

using pack_t = dual_t<half_t>;
using mask_t = dual_t<half_mask_t>;

#define VORN_DUAL_BINARY(op)                                                                  \
    template <class H>                                                                        \
    VORN_ALWAYS_INLINE auto operator op(const dual_t<H> &a, const dual_t<H> &b) noexcept {    \
        using R = decltype(a.lo op b.lo);                                                     \
        return dual_t<R>{a.lo op b.lo, a.hi op b.hi};                                         \
    }                                                                                         \
    template <class H>                                                                        \
    VORN_ALWAYS_INLINE auto operator op(const dual_t<H> &a, double b) noexcept {              \
        using R = decltype(a.lo op b);                                                        \
        return dual_t<R>{a.lo op b, a.hi op b};                                               \
    }                                                                                         \
    template <class H>                                                                        \
    VORN_ALWAYS_INLINE auto operator op(double a, const dual_t<H> &b) noexcept {              \
        using R = decltype(a op b.lo);                                                        \
        return dual_t<R>{a op b.lo, a op b.hi};                                               \
    }
VORN_DUAL_BINARY(+)
VORN_DUAL_BINARY(-)
VORN_DUAL_BINARY(*)
VORN_DUAL_BINARY(/)
VORN_DUAL_BINARY(<)
VORN_DUAL_BINARY(>)
VORN_DUAL_BINARY(<=)
VORN_DUAL_BINARY(>=)
#undef VORN_DUAL_BINARY

VORN_ALWAYS_INLINE mask_t operator&(const mask_t &a, const mask_t &b) noexcept { return {a.lo & b.lo, a.hi & b.hi}; }
VORN_ALWAYS_INLINE mask_t operator|(const mask_t &a, const mask_t &b) noexcept { return {a.lo | b.lo, a.hi | b.hi}; }
VORN_ALWAYS_INLINE mask_t &operator|=(mask_t &a, const mask_t &b) noexcept { return a = a | b; }
VORN_ALWAYS_INLINE mask_t operator==(const mask_t &a, long b) noexcept { return {a.lo == b, a.hi == b}; }
VORN_ALWAYS_INLINE pack_t operator-(const pack_t &a) noexcept { return {-a.lo, -a.hi}; }
VORN_ALWAYS_INLINE pack_t &operator+=(pack_t &a, const pack_t &b) noexcept { return a = a + b; }

struct lanes_t {
    static constexpr std::size_t width = 8;
    static VORN_ALWAYS_INLINE void sincos(const pack_t &x, pack_t &s, pack_t &c) noexcept {
        s.lo = reinterpret_cast<half_t>(_ZGVdN4v_sin(reinterpret_cast<__m256d>(x.lo)));
        s.hi = reinterpret_cast<half_t>(_ZGVdN4v_sin(reinterpret_cast<__m256d>(x.hi)));
        c.lo = reinterpret_cast<half_t>(_ZGVdN4v_cos(reinterpret_cast<__m256d>(x.lo)));
        c.hi = reinterpret_cast<half_t>(_ZGVdN4v_cos(reinterpret_cast<__m256d>(x.hi)));
    }
    static VORN_ALWAYS_INLINE pack_t sqrt(const pack_t &x) noexcept {
        return {reinterpret_cast<half_t>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x.lo))),
                reinterpret_cast<half_t>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x.hi)))};
    }
    static VORN_ALWAYS_INLINE void set(pack_t &p, std::size_t k, double v) noexcept {
        if (k < 4) {
            p.lo[k] = v;
        } else {
            p.hi[k - 4] = v;
        }
    }
    static VORN_ALWAYS_INLINE pack_t bits_select(const mask_t &m, const pack_t &yes, const pack_t &no) noexcept {
        return {reinterpret_cast<half_t>((reinterpret_cast<half_mask_t>(yes.lo) & m.lo) |
                                         (reinterpret_cast<half_mask_t>(no.lo) & (m.lo == 0))),
                reinterpret_cast<half_t>((reinterpret_cast<half_mask_t>(yes.hi) & m.hi) |
                                         (reinterpret_cast<half_mask_t>(no.hi) & (m.hi == 0)))};
    }
};

#include "fast_kernel.inl"

#undef VORN_ALWAYS_INLINE

}  // namespace

const fast_kernels_t &avx2_fast_kernels() noexcept {
    static constexpr fast_kernels_t kernels{"avx2-fma", fill_grid_kernel, radii_kernel,
                                                 largest_term_kernel, beak_scan_minimum_avx2, cosines_kernel};
    return kernels;
}

}  // namespace vorn_parameterization_mod::detail

#include "avx2_target_end.inc"

#else

namespace vorn_parameterization_mod::detail {

// Other processors have only the portable kernels.
const fast_kernels_t &avx2_fast_kernels() noexcept { return portable_fast_kernels(); }

}  // namespace vorn_parameterization_mod::detail

#endif
