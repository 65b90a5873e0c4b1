// vorn_z_shift on arbitrary parameter vectors.
//
// Besides the frame's promises the centre-of-mass shift is +0 for an empty
// vector or c <= 1e-10, and depends on c and the odd coefficients a3 ... a101
// alone: not on the even coefficients, not on entries past 100.
#include "harness_support.hpp"

using namespace vorn_fuzz;

namespace {

// The last coefficient the shift reads is a101, entry last_entry_read.
std::uint64_t shift_bits(const param_vector &p) {
    return result_bits(vorn_z_shift, p);
}

}  // namespace

VORN_FUZZ_ENTRY_POINT(const std::uint8_t *data, std::size_t size) {
    limits = full_limits;  // a call costs next to nothing: every length, always
    byte_reader in(data, size);
    const param_vector p = param_vector::read(in);

    const std::uint64_t first = shift_bits(p);
    expect(shift_bits(p) == first, "vorn_z_shift: two calls differ");
    if (!p.usable())
        expect(first == std::bit_cast<std::uint64_t>(0.0), "vorn_z_shift: not +0 for an unusable vector");

    if (p.n > last_entry_read)
        expect(shift_bits(p.truncated(last_entry_read)) == first, "vorn_z_shift: reads past entry 100");

    // Zero every even coefficient a4, a6, ... (0-based entries 2, 4, ...).
    param_vector odd_only = p;
    for (std::size_t i = 2; i < odd_only.values.size(); i += 2) odd_only.values[i] = 0.0;
    expect(shift_bits(odd_only) == first, "vorn_z_shift: depends on an even coefficient");
    return 0;
}
