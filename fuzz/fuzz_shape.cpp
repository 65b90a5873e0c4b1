// vorn_compute_shape on arbitrary vectors, grid sizes and message sizes.
//
// The entry's own checks fix statuses 5 and 3; past them the pipeline gives
// 0, 1, 2 or 4.  On success the two tip distances follow from the shift.
#include "harness_support.hpp"

using namespace vorn_fuzz;

namespace {

constexpr std::string_view entry = "vorn_compute_shape";

struct input {
    param_vector params;
    int n_rho_grid = 0;
    int msg_len = 0;
    bool null_msg = false;
};

struct outcome {
    int status = 0;
    double z_shift = 0.0, r_theta_0 = 0.0, r_theta_pi = 0.0;
    std::string message;
};

outcome run(const input &in, unsigned char fill) {
    const bool bad_count = in.n_rho_grid < 2;
    guarded_params params(in.params, bad_count);
    guarded_scalar<double> z_shift(fill), r0(fill), rpi(fill);
    guarded_message msg(in.msg_len, in.null_msg);

    outcome out;
    out.status = vorn_compute_shape(params.data(), params.n(), in.n_rho_grid, z_shift.get(), r0.get(),
                                    rpi.get(), msg.length(), msg.data());
    out.z_shift = z_shift.value();
    out.r_theta_0 = r0.value();
    out.r_theta_pi = rpi.value();

    params.check_intact();
    expect(z_shift.guards_intact() && r0.guards_intact() && rpi.guards_intact(),
           "vorn_compute_shape: guard region of an output written");
    expect_status_in_range(out.status);
    if (bad_count) {
        expect(out.status == VORN_STATUS_BAD_COUNT, "vorn_compute_shape: n_rho_grid < 2 not status 5");
        out.message.assign(msg.check({{"n_rho_grid must be >= 2"}}));
    } else {
        out.message.assign(check_parameter_outcome(msg, in.params, out.status, entry));
    }

    if (out.status != VORN_STATUS_OK) {
        expect(out.z_shift == 0.0 && out.r_theta_0 == 0.0 && out.r_theta_pi == 0.0,
               "vorn_compute_shape: an output not zero after a failure");
    } else {
        const double c = in.params.c();
        expect(same_value(out.r_theta_0, out.z_shift + c), "vorn_compute_shape: r_theta_0 is not z_shift + c");
        expect(same_value(out.r_theta_pi, std::fabs(out.z_shift - c)),
               "vorn_compute_shape: r_theta_pi is not |z_shift - c|");
    }
    return out;
}

bool operator==(const outcome &a, const outcome &b) {
    return a.status == b.status && std::bit_cast<std::uint64_t>(a.z_shift) == std::bit_cast<std::uint64_t>(b.z_shift) &&
           std::bit_cast<std::uint64_t>(a.r_theta_0) == std::bit_cast<std::uint64_t>(b.r_theta_0) &&
           std::bit_cast<std::uint64_t>(a.r_theta_pi) == std::bit_cast<std::uint64_t>(b.r_theta_pi) &&
           a.message == b.message;
}

}  // namespace

VORN_FUZZ_ENTRY_POINT(const std::uint8_t *data, std::size_t size) {
    byte_reader bytes(data, size);
    input in;
    in.params = param_vector::read(bytes);
    in.n_rho_grid = bytes.count();
    in.msg_len = read_msg_len(bytes, in.null_msg);

    const outcome first = run_twice(in, run, entry);
    check_entries_past_ignored(in, first, run, last_entry_read, entry, "reads past entry 100");
    return 0;
}
