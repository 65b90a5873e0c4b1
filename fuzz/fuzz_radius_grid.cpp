// vorn_compute_radius_grid on arbitrary vectors, grid sizes and message sizes.
//
// The entry's own checks fix statuses 5 and 3; past them the pipeline gives
// 0, 1, 2 or 4 and runs on as many z points as there are angles, so its
// verdict and shift must be those of vorn_compute_shape at that size.  On
// success the first and last radii are the two tip distances.
#include "harness_support.hpp"

using namespace vorn_fuzz;

namespace {

constexpr int last_entry_read = 100;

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
    } else if (in.params.n < 1) {
        expect(out.status == VORN_STATUS_INVALID_PARAMS, "vorn_compute_radius_grid: empty vector not status 3");
        out.message.assign(msg.check({msg_empty_params}));
    } else if (!in.params.usable()) {
        expect(out.status == VORN_STATUS_INVALID_PARAMS, "vorn_compute_radius_grid: c <= 1e-10 not status 3");
        out.message.assign(msg.check({msg_core_elongation}));
    } else {
        expect(out.status != VORN_STATUS_BAD_COUNT && out.status != VORN_STATUS_INVALID_PARAMS,
               "vorn_compute_radius_grid: status 3 or 5 for usable input");
        out.message.assign(check_pipeline_message(msg, out.status));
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    byte_reader bytes(data, size);
    input in;
    in.params = param_vector::read(bytes);
    in.n_grid = bytes.count();
    in.null_r = (bytes.u8() & 1) != 0;
    in.msg_len = read_msg_len(bytes, in.null_msg);

    const outcome first = run(in, 0x7F);
    // A different fill also reveals an output element the entry never wrote.
    expect(run(in, 0xC3) == first, "vorn_compute_radius_grid: two calls differ");
    if (in.n_grid >= 2) check_against_shape(in, first);

    if (in.params.n > last_entry_read) {
        input shorter = in;
        shorter.params = in.params.truncated(last_entry_read);
        expect(run(shorter, 0x7F) == first, "vorn_compute_radius_grid: reads past entry 100");
    }
    return 0;
}
