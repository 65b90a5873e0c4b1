// vorn_compute_radius_and_derivative_at_thetas on arbitrary vectors, angles
// and shifts.
//
// Status 5 exactly when there is no angle (then nothing is touched), else 0.
// Each angle is processed on its own, only cos(theta) enters (theta and
// -theta agree), only the first 50 entries count, and an unusable vector
// answers with the unit sphere.
#include "harness_support.hpp"

using namespace vorn_fuzz;

namespace {

// Entries a shape record keeps.
constexpr int record_capacity = 50;
// Angles are independent of each other and each costs up to 59 profile
// evaluations, so a few (limits.max_angles: 16, or 512 in fuzz_large_counts)
// exercise the entry as well as thousands.

struct input {
    param_vector params;
    std::vector<double> thetas;  // max(n_thetas, 0) angles
    int n_thetas = 0;
    bool null_arrays = false;  // only used when n_thetas <= 0
    double z_shift = 0.0;
};

struct outcome {
    int status = 0;
    std::vector<unsigned char> r, dr;
};

outcome run(const input &in, unsigned char fill) {
    const bool no_angle = in.n_thetas <= 0;
    guarded_params params(in.params, no_angle);
    const bool null_arrays = in.null_arrays && no_angle;
    guarded_buffer<double> thetas(in.n_thetas, 0, null_arrays);
    for (std::size_t i = 0; i < thetas.size(); ++i) thetas[i] = in.thetas[i];
    guarded_buffer<double> r(in.n_thetas, fill, null_arrays), dr(in.n_thetas, fill, null_arrays);
    if (no_angle) {
        thetas.forbid();
        r.forbid();
        dr.forbid();
    }

    outcome out;
    out.status = vorn_compute_radius_and_derivative_at_thetas(
        params.data(), params.n(), thetas.data(), in.n_thetas, r.data(), dr.data(), in.z_shift);

    params.check_intact();
    thetas.allow();
    expect(thetas.guards_intact(), "radius at thetas: guard region of thetas written");
    for (std::size_t i = 0; i < thetas.size(); ++i)
        expect(std::bit_cast<std::uint64_t>(thetas[i]) == std::bit_cast<std::uint64_t>(in.thetas[i]),
               "radius at thetas: thetas changed by the call");
    expect(r.guards_intact() && dr.guards_intact(), "radius at thetas: guard region of an output written");
    expect_status_in_range(out.status);
    expect(out.status == (no_angle ? VORN_STATUS_BAD_COUNT : VORN_STATUS_OK), "radius at thetas: wrong status");

    if (out.status == VORN_STATUS_OK && !in.params.usable())
        for (std::size_t i = 0; i < r.size(); ++i)
            expect(r[i] == 1.0 && dr[i] == 0.0, "radius at thetas: unusable vector is not the unit sphere");

    out.r.assign(r.bytes(), r.bytes() + r.size() * sizeof(double));
    out.dr.assign(dr.bytes(), dr.bytes() + dr.size() * sizeof(double));
    return out;
}

bool operator==(const outcome &a, const outcome &b) {
    return a.status == b.status && a.r == b.r && a.dr == b.dr;
}

}  // namespace

VORN_FUZZ_ENTRY_POINT(const std::uint8_t *data, std::size_t size) {
    byte_reader bytes(data, size);
    input in;
    in.params = param_vector::read(bytes);
    in.z_shift = bytes.real();
    in.n_thetas = bytes.count(limits.max_angles);
    in.null_arrays = (bytes.u8() & 1) != 0;
    const std::size_t n = in.n_thetas > 0 ? static_cast<std::size_t>(in.n_thetas) : 0;
    in.thetas.resize(n);
    // Angles the input does not spell out form a uniform grid on [0, pi].
    for (std::size_t i = 0; i < n; ++i)
        in.thetas[i] = bytes.exhausted() ? static_cast<double>(i) * (3.141592653589793 / static_cast<double>(n))
                                         : bytes.angle();
    const std::size_t probe = n > 0 ? bytes.u16() % n : 0;

    constexpr std::string_view entry = "radius at thetas";
    if (n == 0) {
        run_twice(in, run, entry);
        return 0;
    }
    const outcome first = run(in, 0x7F);
    check_entries_past_ignored(in, first, run, record_capacity, entry, "an entry past the 50th counts");

    // The mirrored angles with the other fill: the same values show at once
    // that theta and -theta agree and that every output was written (one
    // left alone would keep its fill), for one call instead of two.
    input mirrored = in;
    for (double &t : mirrored.thetas) t = -t;
    const outcome mirror = run(mirrored, 0xC3);
    expect(mirror.status == first.status && same_values(mirror.r, first.r) && same_values(mirror.dr, first.dr),
           "radius at thetas: theta and -theta differ, or an output was left unwritten");

    // One angle alone gives what it gave among the others.
    input single = in;
    single.thetas.assign(1, in.thetas[probe]);
    single.n_thetas = 1;
    const outcome alone = run(single, 0x7F);
    expect(std::memcmp(alone.r.data(), first.r.data() + probe * sizeof(double), sizeof(double)) == 0 &&
               std::memcmp(alone.dr.data(), first.dr.data() + probe * sizeof(double), sizeof(double)) == 0,
           "radius at thetas: one angle's result depends on the others");
    return 0;
}
