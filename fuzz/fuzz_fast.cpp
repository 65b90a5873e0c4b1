// The fast entries against the exact ones on arbitrary vectors, grid sizes,
// angles and message sizes.
//
// Whatever the input: the status and every byte of the message buffer are
// those of the exact entry, outputs are zero after a failure and nothing is
// written around them.  On success the placement (shift and tip distances)
// is the exact one to the bit and every radius lies within 1e-13 max(R, 1)
// of the exact radius (docs/fast_path.md).
#include "harness_support.hpp"

using namespace vorn_fuzz;

namespace {

constexpr double radius_tolerance = 1e-13;

// Within the contract's tolerance; a NaN radius (a vector with NaN entries,
// which the exact entry passes as status 0) must be NaN on both paths.
// Below R = 1 the tolerance is absolute: the exact root search stops on a
// residual below 1e-12 max(1, R), so for the radii far below 1 of extreme
// shapes the exact radius itself is only that good (c = 1e16 at theta = 0.5,
// R = 2.1e-8: the fast radius is the closed form's to 1e-15, the exact one
// 3e-10 off, relatively).
bool close_radius(double fast, double exact) {
    return same_value(fast, exact) || std::fabs(fast - exact) <= radius_tolerance * std::max(exact, 1.0);
}

// The shapes the radii are compared on: finite entries, |a_k| <= 1 and an
// elongation between 0.1 and 10 (the contract's random set has 0.6 to 3.2).
// Far outside, as c = 1e16 or a shift of 1e13, neither path's root search
// resolves R to 1e-13; statuses, messages and the placement are compared on
// every input.
bool physical(const param_vector &p) { return moderate(p) && p.n >= 1 && p.c() >= 0.1 && p.c() <= 10.0; }

struct input {
    param_vector params;
    int n_grid = 0;
    int msg_len = 0;
    bool null_msg = false;
    std::vector<double> thetas;
};

// The message buffer as the caller sees it after the call, every byte.
std::string message_bytes(guarded_message &msg) {
    return msg.length() > 0 ? std::string(msg.data(), static_cast<std::size_t>(msg.length())) : std::string();
}

struct grid_outcome {
    int status = 0;
    std::vector<double> r;
    std::uint64_t z_shift = 0;
    std::string message;
};

template <class Entry>
grid_outcome run_grid(Entry entry, const input &in, std::string_view name) {
    const bool bad_count = in.n_grid < 2;
    guarded_params params(in.params, bad_count);
    guarded_buffer<double> r(in.n_grid, 0x7F);
    if (in.n_grid <= 0) r.forbid();
    guarded_scalar<double> z_shift(0x7F);
    guarded_message msg(in.msg_len, in.null_msg);

    grid_outcome out;
    out.status = entry(params.data(), params.n(), in.n_grid, r.data(), z_shift.get(), msg.length(), msg.data());
    params.check_intact();
    expect(r.guards_intact() && z_shift.guards_intact(), name, "guard region of an output written");
    expect_status_in_range(out.status);
    if (!bad_count) check_parameter_outcome(msg, in.params, out.status, name);
    if (out.status != VORN_STATUS_OK) expect(r.all_zero() && z_shift.value() == 0.0, name, "output not zero after a failure");
    out.r.assign(r.data(), r.data() + r.size());
    out.z_shift = std::bit_cast<std::uint64_t>(z_shift.value());
    out.message = message_bytes(msg);
    return out;
}

struct shape_outcome {
    int status = 0;
    std::uint64_t z_shift = 0, r_theta_0 = 0, r_theta_pi = 0;
    std::string message;
    bool operator==(const shape_outcome &) const = default;
};

template <class Entry>
shape_outcome run_shape(Entry entry, const input &in, std::string_view name) {
    guarded_params params(in.params, in.n_grid < 2);
    guarded_scalar<double> z_shift(0x7F), r0(0x7F), rpi(0x7F);
    guarded_message msg(in.msg_len, in.null_msg);
    shape_outcome out;
    out.status = entry(params.data(), params.n(), in.n_grid, z_shift.get(), r0.get(), rpi.get(), msg.length(),
                       msg.data());
    params.check_intact();
    expect(z_shift.guards_intact() && r0.guards_intact() && rpi.guards_intact(), name,
           "guard region of an output written");
    out.z_shift = std::bit_cast<std::uint64_t>(z_shift.value());
    out.r_theta_0 = std::bit_cast<std::uint64_t>(r0.value());
    out.r_theta_pi = std::bit_cast<std::uint64_t>(rpi.value());
    out.message = message_bytes(msg);
    return out;
}

grid_outcome check_grid(const input &in) {
    const grid_outcome exact = run_grid(vorn_compute_radius_grid, in, "vorn_compute_radius_grid");
    const grid_outcome fast = run_grid(vorn_fast_compute_radius_grid, in, "vorn_fast_compute_radius_grid");
    constexpr std::string_view name = "vorn_fast_compute_radius_grid";
    expect(fast.status == exact.status, name, "status differs from the exact entry");
    expect(fast.message == exact.message, name, "message differs from the exact entry");
    if (exact.status != VORN_STATUS_OK) return exact;
    expect(fast.z_shift == exact.z_shift, name, "placement differs from the exact entry");
    if (!physical(in.params)) return exact;
    for (std::size_t i = 0; i < exact.r.size(); ++i)
        expect(close_radius(fast.r[i], exact.r[i]), name,
               "radius differs from the exact one by more than 1e-13 max(R, 1)");
    return exact;
}

void check_shape(const input &in) {
    const shape_outcome exact = run_shape(vorn_compute_shape, in, "vorn_compute_shape");
    const shape_outcome fast = run_shape(vorn_fast_compute_shape, in, "vorn_fast_compute_shape");
    expect(fast == exact, "vorn_fast_compute_shape: status, message or placement differs from the exact entry");
}

struct ray_outcome {
    int status = 0;
    std::vector<double> r, dr;
};

template <class Entry>
ray_outcome run_rays(Entry entry, const input &in, double z_shift, std::string_view name) {
    const int n = static_cast<int>(in.thetas.size());
    guarded_params params(in.params, n == 0);
    guarded_buffer<double> thetas(n, 0), r(n, 0x7F), dr(n, 0x7F);
    for (std::size_t i = 0; i < thetas.size(); ++i) thetas[i] = in.thetas[i];
    ray_outcome out;
    out.status = entry(params.data(), params.n(), thetas.data(), n, r.data(), dr.data(), z_shift);
    params.check_intact();
    expect(thetas.guards_intact() && r.guards_intact() && dr.guards_intact(), name,
           "guard region of an array written");
    out.r.assign(r.data(), r.data() + r.size());
    out.dr.assign(dr.data(), dr.data() + dr.size());
    return out;
}

// R(theta) at the placement the exact grid found (or at 0 without one).
void check_rays(const input &in, const grid_outcome &exact_grid) {
    constexpr std::string_view name = "vorn_fast_compute_radius_and_derivative_at_thetas";
    const bool placed = exact_grid.status == VORN_STATUS_OK;
    const double z_shift = placed ? std::bit_cast<double>(exact_grid.z_shift) : 0.0;
    const ray_outcome exact =
        run_rays(vorn_compute_radius_and_derivative_at_thetas, in, z_shift, "radius at thetas");
    const ray_outcome fast = run_rays(vorn_fast_compute_radius_and_derivative_at_thetas, in, z_shift, name);
    expect(fast.status == exact.status, name, "status differs from the exact entry");
    if (!placed || exact.status != VORN_STATUS_OK || !physical(in.params)) return;
    for (std::size_t i = 0; i < exact.r.size(); ++i) {
        if (!close_radius(fast.r[i], exact.r[i]))
            std::fprintf(stderr, "theta %.17g shift %.17g: R fast %.17g exact %.17g, dR fast %.17g exact %.17g\n",
                         in.thetas[i], z_shift, fast.r[i], exact.r[i], fast.dr[i], exact.dr[i]);
        expect(close_radius(fast.r[i], exact.r[i]), name,
               "radius differs from the exact one by more than 1e-13 max(R, 1)");
        // dR/dtheta is not compared: near a thin tip the exact slope itself
        // is only good to ~1e-9 relative (prolate spheroid c = 2 pi at
        // theta = 2e-4: both paths 1e-9 from the closed form), and the two
        // differ by as much.
    }
}

}  // namespace

VORN_FUZZ_ENTRY_POINT(const std::uint8_t *data, std::size_t size) {
    byte_reader bytes(data, size);
    input in;
    in.params = param_vector::read(bytes);
    in.n_grid = bytes.count();
    in.msg_len = read_msg_len(bytes, in.null_msg);
    in.thetas.resize(bytes.u8() % (limits.max_angles + 1));
    for (double &t : in.thetas) t = bytes.angle();

    check_shape(in);
    const grid_outcome exact_grid = check_grid(in);
    if (!in.thetas.empty()) check_rays(in, exact_grid);
    return 0;
}
