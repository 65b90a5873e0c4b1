// vorn_compute_neck on arbitrary parameter vectors.
//
// Status 3 exactly for an empty vector or c <= 1e-10, else 0; the flag is 0
// or 1, and without a neck both outputs are zero.
#include "harness_support.hpp"

using namespace vorn_fuzz;

namespace {

struct outcome {
    int status = 0;
    std::uint64_t z_neck = 0, r_neck = 0;
    int neck_found = 0;
    bool operator==(const outcome &) const = default;
};

outcome run(const param_vector &p, unsigned char fill) {
    guarded_params params(p, false);
    guarded_scalar<double> z_neck(fill), r_neck(fill);
    guarded_scalar<int> found(fill);

    outcome out;
    out.status = vorn_compute_neck(params.data(), params.n(), z_neck.get(), r_neck.get(), found.get());
    const double z = z_neck.value(), r = r_neck.value();
    out.z_neck = std::bit_cast<std::uint64_t>(z);
    out.r_neck = std::bit_cast<std::uint64_t>(r);
    out.neck_found = found.value();

    params.check_intact();
    expect(z_neck.guards_intact() && r_neck.guards_intact() && found.guards_intact(),
           "vorn_compute_neck: guard region of an output written");
    expect_status_in_range(out.status);
    expect(out.status == (p.usable() ? VORN_STATUS_OK : VORN_STATUS_INVALID_PARAMS),
           "vorn_compute_neck: wrong status");
    expect(out.neck_found == 0 || out.neck_found == 1, "vorn_compute_neck: flag neither 0 nor 1");
    if (out.status != VORN_STATUS_OK)
        expect(out.neck_found == 0, "vorn_compute_neck: flag set after a failure");
    if (out.neck_found == 0)
        expect(z == 0.0 && r == 0.0, "vorn_compute_neck: an output not zero without a neck");
    expect(!(r < 0.0), "vorn_compute_neck: negative neck radius");
    return out;
}

}  // namespace

VORN_FUZZ_ENTRY_POINT(const std::uint8_t *data, std::size_t size) {
    byte_reader bytes(data, size);
    const param_vector p = param_vector::read(bytes);

    const outcome first = run(p, 0x7F);
    // A different fill also reveals an output the entry never wrote.
    expect(run(p, 0xC3) == first, "vorn_compute_neck: two calls differ");
    if (p.n > last_entry_read)
        expect(run(p.truncated(last_entry_read), 0x7F) == first, "vorn_compute_neck: reads past entry 100");
    return 0;
}
