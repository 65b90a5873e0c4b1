// vorn_compute_batch on arbitrary shape counts, strides, lengths, sizes and
// choices of outputs, exact and fast.
//
// A refused batch (status 5) zeroes every output it was given; an accepted
// one gives for each shape, bit for bit and byte for byte (messages
// included), what the single entries give for that shape.
#include "harness_support.hpp"

using namespace vorn_fuzz;

namespace {

constexpr std::string_view entry = "vorn_compute_batch";
// A few shapes on small grids keep each input cheap; the single entries'
// harnesses reach the large sizes.
constexpr int max_shapes = 3;
constexpr int max_grid = 64;

struct input {
    int n_shapes = 0;
    int stride = 0;
    std::vector<double> params;  // n_shapes * stride values
    bool with_lengths = false;
    std::vector<int> n_params;   // one per shape when with_lengths
    int n_grid = 0, n_rho_grid = 0;
    double mass_number = 0.0;
    int fast = 0;
    unsigned groups = 0;  // bit 0 shape, 1 radius grid, 2 neck, 3 observables
    bool sparse = false;  // the optional arrays of each group left out
    int msg_len = 0;
};

std::size_t shapes(const input &in) { return in.n_shapes > 0 ? static_cast<std::size_t>(in.n_shapes) : 0; }

// Every output array of a batch, guarded, filled with the same pattern.
struct outputs {
    guarded_buffer<int> shape_status, grid_status, neck_status, neck_found, observables_status;
    guarded_buffer<double> z_shift, r_theta_0, r_theta_pi, r, grid_z_shift, z_neck, r_neck;
    guarded_buffer<vorn_observables_t> observables;
    guarded_buffer<char> shape_msg, grid_msg, observables_msg;

    explicit outputs(const input &in)
        : shape_status(n(in), fill), grid_status(n(in), fill), neck_status(n(in), fill), neck_found(n(in), fill),
          observables_status(n(in), fill), z_shift(n(in), fill), r_theta_0(n(in), fill),
          r_theta_pi(n(in), fill), r(n(in) * std::max(in.n_grid, 0), fill), grid_z_shift(n(in), fill),
          z_neck(n(in), fill), r_neck(n(in), fill), observables(n(in), fill),
          shape_msg(n(in) * std::max(in.msg_len, 0), fill), grid_msg(n(in) * std::max(in.msg_len, 0), fill),
          observables_msg(n(in) * std::max(in.msg_len, 0), fill) {}

    vorn_batch_outputs_t view(const input &in) {
        const auto group = [&](unsigned bit) { return (in.groups >> bit & 1u) != 0; };
        const auto opt = [&](auto &b, unsigned bit) { return group(bit) && !in.sparse ? b.data() : nullptr; };
        vorn_batch_outputs_t v{};
        v.shape_status = group(0) ? shape_status.data() : nullptr;
        v.z_shift = opt(z_shift, 0);
        v.r_theta_0 = opt(r_theta_0, 0);
        v.r_theta_pi = opt(r_theta_pi, 0);
        v.shape_msg = opt(shape_msg, 0);
        v.grid_status = group(1) ? grid_status.data() : nullptr;
        v.r = opt(r, 1);
        v.grid_z_shift = opt(grid_z_shift, 1);
        v.grid_msg = opt(grid_msg, 1);
        v.neck_status = group(2) ? neck_status.data() : nullptr;
        v.neck_found = opt(neck_found, 2);
        v.z_neck = opt(z_neck, 2);
        v.r_neck = opt(r_neck, 2);
        v.observables_status = group(3) ? observables_status.data() : nullptr;
        v.observables = opt(observables, 3);
        v.observables_msg = opt(observables_msg, 3);
        return v;
    }

    bool guards_intact() {
        return shape_status.guards_intact() && grid_status.guards_intact() && neck_status.guards_intact() &&
               neck_found.guards_intact() && observables_status.guards_intact() && z_shift.guards_intact() &&
               r_theta_0.guards_intact() && r_theta_pi.guards_intact() && r.guards_intact() &&
               grid_z_shift.guards_intact() && z_neck.guards_intact() && r_neck.guards_intact() &&
               observables.guards_intact() && shape_msg.guards_intact() && grid_msg.guards_intact() &&
               observables_msg.guards_intact();
    }

    static constexpr unsigned char fill = guarded_message::fill;

private:
    static long n(const input &in) { return static_cast<long>(shapes(in)); }
};

// The bytes of `count` elements of `array` from element `first`.
template <class T>
std::string bytes_of(const T *array, std::size_t first, std::size_t count) {
    const auto *p = reinterpret_cast<const char *>(array + first);
    return {p, count * sizeof(T)};
}

// A requested array that is all zero bytes (absent ones pass).
template <class T>
bool zero_or_absent(const T *array, std::size_t count) {
    if (array == nullptr) return true;
    const auto *p = reinterpret_cast<const unsigned char *>(array);
    return std::all_of(p, p + count * sizeof(T), [](unsigned char b) { return b == 0; });
}

void check_refused(const input &in, const vorn_batch_outputs_t &v) {
    const std::size_t n = shapes(in), grid = n * static_cast<std::size_t>(std::max(in.n_grid, 0));
    expect(zero_or_absent(v.shape_status, n) && zero_or_absent(v.z_shift, n) && zero_or_absent(v.r_theta_0, n) &&
               zero_or_absent(v.r_theta_pi, n) && zero_or_absent(v.grid_status, n) && zero_or_absent(v.r, grid) &&
               zero_or_absent(v.grid_z_shift, n) && zero_or_absent(v.neck_status, n) &&
               zero_or_absent(v.neck_found, n) && zero_or_absent(v.z_neck, n) && zero_or_absent(v.r_neck, n) &&
               zero_or_absent(v.observables_status, n) && zero_or_absent(v.observables, n),
           entry, "an output not zero after status 5");
}

// A message slot of the batch against the single entry's buffer of the same size.
void check_message(const char *batch, std::size_t i, int msg_len, const char *single, const char *what) {
    if (batch == nullptr || msg_len <= 0) return;
    const auto len = static_cast<std::size_t>(msg_len);
    expect(std::memcmp(batch + i * len, single, len) == 0, entry, what);
}

void check_shape_against_single(const input &in, const vorn_batch_outputs_t &v, std::size_t i) {
    const double *p = in.params.data() + i * static_cast<std::size_t>(in.stride);
    const int n_params = in.with_lengths ? in.n_params[i] : in.stride;
    std::vector<char> msg(static_cast<std::size_t>(std::max(in.msg_len, 0)), static_cast<char>(outputs::fill));
    char *m = msg.empty() ? nullptr : msg.data();
    const int len = static_cast<int>(msg.size());
    if (v.shape_status != nullptr) {
        double z = 0, r0 = 0, rpi = 0;
        const auto shape = in.fast ? vorn_fast_compute_shape : vorn_compute_shape;
        const int status = shape(p, n_params, in.n_rho_grid, &z, &r0, &rpi, len, m);
        expect(v.shape_status[i] == status, entry, "shape status differs from the single entry");
        expect(!v.z_shift || (same_value(v.z_shift[i], z) && same_value(v.r_theta_0[i], r0) &&
                              same_value(v.r_theta_pi[i], rpi)),
               entry, "placement differs from the single entry");
        check_message(v.shape_msg, i, in.msg_len, m, "shape message differs from the single entry");
    }
    if (v.grid_status != nullptr) {
        std::vector<double> r(static_cast<std::size_t>(in.n_grid));
        double z = 0;
        std::fill(msg.begin(), msg.end(), static_cast<char>(outputs::fill));
        const auto grid = in.fast ? vorn_fast_compute_radius_grid : vorn_compute_radius_grid;
        const int status = grid(p, n_params, in.n_grid, r.data(), &z, len, m);
        expect(v.grid_status[i] == status, entry, "radius grid status differs from the single entry");
        expect(!v.r || bytes_of(v.r, i * r.size(), r.size()) == bytes_of(r.data(), 0, r.size()), entry,
               "radii differ from the single entry");
        expect(!v.grid_z_shift || same_value(v.grid_z_shift[i], z), entry, "grid shift differs from the single entry");
        check_message(v.grid_msg, i, in.msg_len, m, "radius grid message differs from the single entry");
    }
    if (v.neck_status != nullptr) {
        double z = 0, r = 0;
        int found = 0;
        const int status = vorn_compute_neck(p, n_params, &z, &r, &found);
        expect(v.neck_status[i] == status, entry, "neck status differs from the single entry");
        expect(!v.neck_found || (v.neck_found[i] == found && same_value(v.z_neck[i], z) && same_value(v.r_neck[i], r)),
               entry, "neck differs from the single entry");
    }
    if (v.observables_status != nullptr) {
        vorn_observables_t o{};
        std::memset(&o, outputs::fill, sizeof o);
        std::fill(msg.begin(), msg.end(), static_cast<char>(outputs::fill));
        const int status = vorn_compute_observables(p, n_params, in.mass_number, &o, len, m);
        expect(v.observables_status[i] == status, entry, "observables status differs from the single entry");
        expect(!v.observables || bytes_of(v.observables, i, 1) == bytes_of(&o, 0, 1), entry,
               "observables record differs from the single entry");
        check_message(v.observables_msg, i, in.msg_len, m, "observables message differs from the single entry");
    }
}

void run(const input &in) {
    outputs out(in);
    const vorn_batch_outputs_t v = out.view(in);
    guarded_buffer<double> params(static_cast<long>(in.params.size()), 0);
    for (std::size_t i = 0; i < params.size(); ++i) params[i] = in.params[i];
    guarded_buffer<int> lengths(static_cast<long>(in.n_params.size()), 0, !in.with_lengths);
    for (std::size_t i = 0; i < lengths.size(); ++i) lengths[i] = in.n_params[i];
    // One msg_len for the batch's own message and for every slot of the arrays.
    guarded_message msg(in.msg_len, in.msg_len <= 0);

    const int status = vorn_compute_batch(params.data(), in.n_shapes, in.stride, lengths.data(), in.n_grid,
                                          in.n_rho_grid, in.mass_number, in.fast, &v, msg.length(), msg.data());
    expect(params.guards_intact() && lengths.guards_intact() && out.guards_intact(), entry,
           "guard region of an array written");
    expect(status == VORN_STATUS_OK || status == VORN_STATUS_BAD_COUNT, entry, "status neither 0 nor 5");
    if (status == VORN_STATUS_BAD_COUNT) {
        msg.check({{"n_shapes must be >= 0"}, {"stride must be >= 0"}, {"n_grid must be >= 2"},
                   {"n_rho_grid must be >= 2"}, {"n_params[i] must lie between 0 and stride"}});
        check_refused(in, v);
        return;
    }
    msg.check({});
    for (std::size_t i = 0; i < shapes(in); ++i) check_shape_against_single(in, v, i);
}

int small_signed(byte_reader &bytes, int top) {
    const std::uint8_t b = bytes.u8();
    return (b & 0x80) != 0 && (b & 0x40) != 0 ? -1 - (b & 3) : b % (top + 1);
}

}  // namespace

VORN_FUZZ_ENTRY_POINT(const std::uint8_t *data, std::size_t size) {
    byte_reader bytes(data, size);
    input in;
    in.n_shapes = small_signed(bytes, max_shapes);
    in.stride = small_signed(bytes, limits.max_params);
    in.with_lengths = (bytes.u8() & 1) != 0;
    const std::size_t n = shapes(in), stride = in.stride > 0 ? static_cast<std::size_t>(in.stride) : 0;
    if (in.with_lengths) {
        in.n_params.resize(n);
        for (int &k : in.n_params) k = small_signed(bytes, std::max(in.stride, 0) + 1);
    }
    in.params.resize(n * stride);
    for (double &p : in.params) p = bytes.real();
    in.n_grid = bytes.count(max_grid);
    in.n_rho_grid = bytes.count(max_grid);
    in.mass_number = bytes.real();
    const std::uint8_t flags = bytes.u8();
    in.fast = flags & 1;
    in.sparse = (flags & 2) != 0;
    in.groups = flags >> 2 & 15u;
    in.msg_len = static_cast<int>(bytes.u16() % 280) - 8;  // -8 .. 271: none, cut, whole
    run(in);
    return 0;
}
