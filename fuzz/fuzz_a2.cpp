// vorn_a2 on arbitrary parameter vectors.
//
// Besides the frame's promises (the vector is only read, the result is the
// same on every call) the derived a2 depends on the even coefficients a4 ...
// a100 alone: not on c, not on the odd coefficients, not on entries past 100.
#include "harness_support.hpp"

using namespace vorn_fuzz;

namespace {

// The last coefficient a2 reads is a100, entry last_entry_read.
std::uint64_t a2_bits(const param_vector &p) {
    return result_bits(vorn_a2, p);
}

}  // namespace

VORN_FUZZ_ENTRY_POINT(const std::uint8_t *data, std::size_t size) {
    limits = full_limits;  // a call costs next to nothing: every length, always
    byte_reader in(data, size);
    const param_vector p = param_vector::read(in);

    const std::uint64_t first = a2_bits(p);
    expect(a2_bits(p) == first, "vorn_a2: two calls differ");
    // Fewer than 3 entries hold no even coefficient.
    if (p.n < 3) expect(first == std::bit_cast<std::uint64_t>(0.0), "vorn_a2: not +0 without a4");

    if (p.n > last_entry_read)
        expect(a2_bits(p.truncated(last_entry_read)) == first, "vorn_a2: reads past entry 100");

    // Zero c and every odd coefficient (entries 1, 2, 4, 6, ... in 1-based terms).
    if (p.n >= 1) {
        param_vector even_only = p;
        even_only.values[0] = 7.0;
        for (std::size_t i = 1; i < even_only.values.size(); i += 2) even_only.values[i] = 0.0;
        expect(a2_bits(even_only) == first, "vorn_a2: depends on c or an odd coefficient");
    }
    return 0;
}
