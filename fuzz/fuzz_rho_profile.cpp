// vorn_compute_rho_profile on arbitrary vectors, counts and message sizes.
//
// The status is fully determined by the checks of the entry (n_z < 2, then an
// empty vector, then c <= 1e-10); on success the grid starts at the lower tip
// z_shift - c of the shape placed with its centre of mass at the origin.
#include "harness_support.hpp"

using namespace vorn_fuzz;

namespace {

constexpr std::string_view entry = "vorn_compute_rho_profile";

struct input {
    param_vector params;
    int n_z = 0;
    bool null_arrays = false;  // only used when n_z <= 0
    int msg_len = 0;
    bool null_msg = false;
};

struct outcome {
    int status = 0;
    std::vector<unsigned char> arrays;  // z, rho, drho_dz back to back
    std::string message;
};

int expected_status(const input &in) {
    if (in.n_z < 2) return VORN_STATUS_BAD_COUNT;
    if (!in.params.usable()) return VORN_STATUS_INVALID_PARAMS;
    return VORN_STATUS_OK;
}

outcome run(const input &in, unsigned char fill) {
    const int status_expected = expected_status(in);
    guarded_params params(in.params, status_expected == VORN_STATUS_BAD_COUNT);
    const bool null_arrays = in.null_arrays && in.n_z <= 0;
    guarded_buffer<double> z(in.n_z, fill, null_arrays), rho(in.n_z, fill, null_arrays),
        drho(in.n_z, fill, null_arrays);
    if (in.n_z <= 0) {
        z.forbid();
        rho.forbid();
        drho.forbid();
    }
    guarded_message msg(in.msg_len, in.null_msg);

    outcome out;
    out.status = vorn_compute_rho_profile(params.data(), params.n(), in.n_z, z.data(), rho.data(),
                                          drho.data(), msg.length(), msg.data());

    params.check_intact();
    expect(z.guards_intact() && rho.guards_intact() && drho.guards_intact(),
           "vorn_compute_rho_profile: guard region of an output array written");
    expect_status_in_range(out.status);
    expect(out.status == status_expected, "vorn_compute_rho_profile: wrong status");

    std::string_view text;
    if (out.status == VORN_STATUS_BAD_COUNT) {
        text = msg.check({{"n_z must be >= 2"}});
    } else if (out.status == VORN_STATUS_INVALID_PARAMS) {
        text = in.params.n < 1 ? msg.check({msg_empty_params})
                               : msg.check({{"Elongation c must be positive"}});
    } else {
        text = msg.check({});
    }
    out.message.assign(text);

    if (out.status != VORN_STATUS_OK)
        expect(z.all_zero() && rho.all_zero() && drho.all_zero(),
               "vorn_compute_rho_profile: an output not zero after a failure");
    if (out.status == VORN_STATUS_OK) {
        guarded_params again(in.params, false);
        const double z_start = vorn_z_shift(again.data(), again.n()) - in.params.c();
        expect(same_value(z[0], z_start), "vorn_compute_rho_profile: z[0] is not z_shift - c");
    }

    const std::size_t n = z.size() * sizeof(double);
    out.arrays.assign(z.bytes(), z.bytes() + n);
    out.arrays.insert(out.arrays.end(), rho.bytes(), rho.bytes() + n);
    out.arrays.insert(out.arrays.end(), drho.bytes(), drho.bytes() + n);
    return out;
}

bool operator==(const outcome &a, const outcome &b) {
    return a.status == b.status && a.arrays == b.arrays && a.message == b.message;
}

}  // namespace

VORN_FUZZ_ENTRY_POINT(const std::uint8_t *data, std::size_t size) {
    byte_reader bytes(data, size);
    input in;
    in.params = param_vector::read(bytes);
    in.n_z = bytes.count();
    in.null_arrays = (bytes.u8() & 1) != 0;
    in.msg_len = read_msg_len(bytes, in.null_msg);

    const outcome first = run_twice(in, run, entry);
    check_entries_past_ignored(in, first, run, last_entry_read, entry, "reads past entry 100");
    return 0;
}
