// vorn_compute_observables on arbitrary vectors, mass numbers and message sizes.
//
// The entry's own checks (mass number, then vector) fix status 3; past them the validation gives 0, 1
// or 4 (never 2: nothing here asks for star convexity).  After a failure
// every byte of the record, padding included, is zero.  On success the neck
// is the one vorn_compute_neck finds, the split fields follow their
// definitions (and stay zero without a neck), the volume is 4 pi/3 for a
// shape of finite, moderate coefficients, and the fractions sum to 1.
#include "harness_support.hpp"

using namespace vorn_fuzz;

namespace {

constexpr std::string_view entry = "vorn_compute_observables";
constexpr double sphere_volume = 4.0 * 3.141592653589793 / 3.0;
constexpr double volume_tolerance = 1e-9;     // relative to 4 pi/3
constexpr double fraction_tolerance = 1e-12;  // of fraction_left + fraction_right - 1

// The mass number is checked before the shape: NaN, infinite or <= 0 is
// refused with status 3 whatever the vector holds.
constexpr message_form msg_bad_mass_number{"Mass number must be finite and positive, got: ", 58};

bool mass_number_usable(double mass_number) { return std::isfinite(mass_number) && mass_number > 0.0; }

struct input {
    param_vector params;
    double mass_number = 0.0;
    int msg_len = 0;
    bool null_msg = false;
};

using outcome = record_outcome;

// The neck of a successful call is the one the neck entry reports.
void check_against_neck(const input &in, const vorn_observables_t &o) {
    guarded_params params(in.params, false);
    double z_neck = 0.0, r_neck = 0.0;
    int found = 0;
    expect(vorn_compute_neck(params.data(), params.n(), &z_neck, &r_neck, &found) == VORN_STATUS_OK,
           "vorn_compute_observables: succeeded where vorn_compute_neck fails");
    expect(o.neck_found == found && same_value(o.z_neck, z_neck) && same_value(o.r_neck, r_neck),
           "vorn_compute_observables: neck differs from vorn_compute_neck");
}

void check_success(const input &in, const vorn_observables_t &o) {
    expect(o.neck_found == 0 || o.neck_found == 1, "vorn_compute_observables: neck_found neither 0 nor 1");
    check_against_neck(in, o);
    if (o.neck_found == 0) {
        const double split[] = {o.z_neck, o.r_neck, o.volume_left, o.volume_right, o.fraction_left,
                                o.fraction_right, o.mass_left, o.mass_right, o.z_left, o.z_right, o.r12};
        for (const double v : split)
            expect(std::bit_cast<std::uint64_t>(v) == 0,
                   "vorn_compute_observables: split field not zero without a neck");
    } else {
        expect(same_value(o.fraction_left, o.volume_left / o.volume) &&
                   same_value(o.fraction_right, o.volume_right / o.volume),
               "vorn_compute_observables: a fraction is not its volume over the whole");
        expect(same_value(o.mass_left, in.mass_number * o.fraction_left) &&
                   same_value(o.mass_right, in.mass_number * o.fraction_right),
               "vorn_compute_observables: a mass is not mass_number times its fraction");
        expect(same_value(o.r12, o.z_right - o.z_left), "vorn_compute_observables: r12 is not z_right - z_left");
    }
    if (!moderate(in.params)) return;
    if (!(std::fabs(o.volume - sphere_volume) <= volume_tolerance * sphere_volume)) {
        std::fprintf(stderr, "volume %.17g\n", o.volume);
        fail("vorn_compute_observables: volume not 4 pi/3");
    }
    if (o.neck_found == 1 && !(std::fabs(o.fraction_left + o.fraction_right - 1.0) <= fraction_tolerance)) {
        std::fprintf(stderr, "fractions %.17g + %.17g\n", o.fraction_left, o.fraction_right);
        fail("vorn_compute_observables: fractions do not sum to 1");
    }
}

outcome run(const input &in, unsigned char fill) {
    guarded_message msg(in.msg_len, in.null_msg);
    vorn_observables_t o{};
    outcome out = call_record_entry(in.params, fill, msg, entry, o,
                                    [&](const double *p, int n, vorn_observables_t *r, int len, char *m) {
                                        return vorn_compute_observables(p, n, in.mass_number, r, len, m);
                                    });
    if (!mass_number_usable(in.mass_number)) {
        expect(out.status == VORN_STATUS_INVALID_PARAMS, entry, "unusable mass number not status 3");
        out.message.assign(msg.check({msg_bad_mass_number}));
    } else {
        out.message.assign(check_parameter_outcome(msg, in.params, out.status, entry));
    }

    if (out.status == VORN_STATUS_OK) {
        check_success(in, o);
    }
    return out;
}

}  // namespace

VORN_FUZZ_ENTRY_POINT(const std::uint8_t *data, std::size_t size) {
    byte_reader bytes(data, size);
    input in;
    in.params = param_vector::read(bytes);
    in.mass_number = bytes.real();
    in.msg_len = read_msg_len(bytes, in.null_msg);

    // The second fill also reveals a byte of the record the entry never wrote.
    const outcome first = run_twice(in, run, entry);
    check_entries_past_ignored(in, first, run, last_entry_read, entry, "reads past entry 100");
    return 0;
}
