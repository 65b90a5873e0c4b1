// vorn_compute_radius_grid on arbitrary vectors, grid sizes and message sizes.
//
// The entry's own checks fix statuses 5 and 3; past them the pipeline gives
// 0, 1, 2 or 4 and runs on as many z points as there are angles, so its
// verdict and shift must be those of vorn_compute_shape at that size.  On
// success the first and last radii are the two tip distances.
#include "harness_support.hpp"

using namespace vorn_fuzz;

namespace {

constexpr std::string_view entry = "vorn_compute_radius_grid";

struct input {
    param_vector params;
    int n_grid = 0;
    bool null_r = false;  // only used when n_grid <= 0
    int msg_len = 0;
    bool null_msg = false;
};

struct outcome {
    int status = 0;
    std::vector<unsigned char> r;
    std::uint64_t z_shift = 0;
    std::string message;
    bool operator==(const outcome &) const = default;
};

outcome run(const input &in, unsigned char fill) {
    const bool bad_count = in.n_grid < 2;
    guarded_params params(in.params, bad_count);
    guarded_buffer<double> r(in.n_grid, fill, in.null_r && in.n_grid <= 0);
    if (in.n_grid <= 0) r.forbid();
    guarded_scalar<double> z_shift(fill);
    guarded_message msg(in.msg_len, in.null_msg);

    outcome out;
    out.status = vorn_compute_radius_grid(params.data(), params.n(), in.n_grid, r.data(), z_shift.get(),
                                          msg.length(), msg.data());
    const double shift = z_shift.value();
    out.z_shift = std::bit_cast<std::uint64_t>(shift);

    params.check_intact();
    expect(r.guards_intact() && z_shift.guards_intact(), "vorn_compute_radius_grid: guard region of an output written");
    expect_status_in_range(out.status);
    if (bad_count) {
        expect(out.status == VORN_STATUS_BAD_COUNT, "vorn_compute_radius_grid: n_grid < 2 not status 5");
        out.message.assign(msg.check({{"n_grid must be >= 2"}}));
    } else {
        out.message.assign(check_parameter_outcome(msg, in.params, out.status, entry));
    }

    if (out.status != VORN_STATUS_OK) {
        expect(r.all_zero() && shift == 0.0, "vorn_compute_radius_grid: an output not zero after a failure");
    } else {
        const double c = in.params.c();
        expect(same_value(r[0], shift + c), "vorn_compute_radius_grid: r[0] is not z_shift + c");
        expect(same_value(r[r.size() - 1], std::fabs(shift - c)),
               "vorn_compute_radius_grid: last radius is not |z_shift - c|");
    }
    out.r.assign(r.bytes(), r.bytes() + r.size() * sizeof(double));
    return out;
}

// The shape pipeline alone at the same size, through its own entry.
void check_against_shape(const input &in, const outcome &grid) {
    guarded_params params(in.params, false);
    double z_shift = 0.0, r0 = 0.0, rpi = 0.0;
    char text[VORN_MESSAGE_CAPACITY + 1];
    const int status = vorn_compute_shape(params.data(), params.n(), in.n_grid, &z_shift, &r0, &rpi,
                                          static_cast<int>(sizeof text), text);
    expect(status == grid.status, "vorn_compute_radius_grid: status differs from vorn_compute_shape");
    expect(std::bit_cast<std::uint64_t>(z_shift) == grid.z_shift,
           "vorn_compute_radius_grid: shift differs from vorn_compute_shape");
    const std::string_view shape_text(text);
    expect(shape_text.starts_with(grid.message) &&
               (in.msg_len <= static_cast<int>(VORN_MESSAGE_CAPACITY) || shape_text == grid.message),
           "vorn_compute_radius_grid: message differs from vorn_compute_shape");
}

}  // namespace

VORN_FUZZ_ENTRY_POINT(const std::uint8_t *data, std::size_t size) {
    byte_reader bytes(data, size);
    input in;
    in.params = param_vector::read(bytes);
    in.n_grid = bytes.count();
    in.null_r = (bytes.u8() & 1) != 0;
    in.msg_len = read_msg_len(bytes, in.null_msg);

    const outcome first = run_twice(in, run, entry);
    if (in.n_grid >= 2) check_against_shape(in, first);
    check_entries_past_ignored(in, first, run, last_entry_read, entry, "reads past entry 100");
    return 0;
}
