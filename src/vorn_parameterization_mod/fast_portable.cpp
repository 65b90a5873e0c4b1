// The fast kernels for any processor: one lane, libm's sincos.
#include "fast_internal.hpp"
#include "grid_internal.hpp"

#include <cmath>
#include <cstddef>

namespace vorn_parameterization_mod::detail {

namespace {

using pack_t = double __attribute__((vector_size(sizeof(double))));
using mask_t = decltype(pack_t{} < pack_t{});

struct lanes_t {
    static constexpr std::size_t width = 1;
    static void sincos(pack_t x, pack_t &s, pack_t &c) noexcept {
        double sv = 0.0;
        double cv = 0.0;
        ::sincos(x[0], &sv, &cv);
        s[0] = sv;
        c[0] = cv;
    }
    static pack_t sqrt(pack_t x) noexcept {
        pack_t r;
        r[0] = std::sqrt(x[0]);
        return r;
    }
    static void set(pack_t &p, std::size_t /*lane*/, double v) noexcept { p[0] = v; }
    // yes where m is true, no elsewhere, through the bits (the conditional
    // operator on packs miscompiles for one lane with g++ 12).
    static pack_t bits_select(mask_t m, pack_t yes, pack_t no) noexcept {
        return reinterpret_cast<pack_t>((reinterpret_cast<mask_t>(yes) & m) |
                                        (reinterpret_cast<mask_t>(no) & (m == 0)));
    }
};

#include "fast_kernel.inl"

}  // namespace

const fast_kernels_t &portable_fast_kernels() noexcept {
    static constexpr fast_kernels_t kernels{"portable", fill_grid_kernel, radii_kernel,
                                                 largest_interior_term, beak_scan_minimum, cosines_kernel};
    return kernels;
}

}  // namespace vorn_parameterization_mod::detail
