// vorn_compute_energy on arbitrary vectors, nuclei, models, radius constants
// and message sizes.
//
// The entry's own checks (Z, N, r0, then the model) fix status 3 before the
// shape is looked at; past them its status is that of vorn_compute_observables
// for A = Z + N (0, 1, 3 or 4), or 3 for a validated shape whose functionals
// do not converge.  After a failure every byte of the record,
// padding included, is zero.  On success the energy is the sum of its three
// terms, the lengths are r0 A^(1/3) times the observables', the fragments are
// named heavy and light with their side, and for a moderate shape the three
// functionals are finite and positive.
#include "harness_support.hpp"

using namespace vorn_fuzz;

namespace {

constexpr std::string_view entry = "vorn_compute_energy";

// "... got: " and a 12-column rendering of the value.
constexpr std::size_t rendered_value = 12;
constexpr std::string_view msg_bad_protons_text = "Proton number Z must be finite and positive, got: ";
constexpr std::string_view msg_bad_neutrons_text = "Neutron number N must be finite and positive, got: ";
constexpr std::string_view msg_bad_r0_text = "Radius constant r0 must be finite and positive, got: ";
constexpr message_form msg_bad_protons{msg_bad_protons_text, msg_bad_protons_text.size() + rendered_value};
constexpr message_form msg_bad_neutrons{msg_bad_neutrons_text, msg_bad_neutrons_text.size() + rendered_value};
constexpr message_form msg_bad_r0{msg_bad_r0_text, msg_bad_r0_text.size() + rendered_value};
constexpr message_form msg_bad_model{"Unknown liquid-drop model (0: LSD, 1: Myers-Swiatecki)"};
// A validated shape whose functionals the quadrature cannot resolve.
constexpr std::string_view msg_unresolved_text =
    "Shape functionals do not converge (shape too flat, elongated or sharp), c = ";
constexpr message_form msg_unresolved{msg_unresolved_text, msg_unresolved_text.size() + rendered_value};

bool usable(double value) { return std::isfinite(value) && value > 0.0; }

// The bounds beyond which the entry refuses a nucleus whose outputs would
// overflow, and the message it gives: "NAME must lie within LO .. HI, got: V".
constexpr double max_nucleon_number = 1e6;
constexpr double min_radius_constant = 1e-3;  // fm
constexpr double max_radius_constant = 1e3;   // fm
// The bounds rendered as every number, then ", got: " and the rejected value
// in its shortest round-trip digits (at most 24 characters).
constexpr std::size_t shortest_value = 24;
constexpr std::size_t bounds_tail = rendered_value + 3 + rendered_value + 7 + shortest_value;
constexpr std::string_view msg_protons_bound_text = "Proton number Z must lie within";
constexpr std::string_view msg_neutrons_bound_text = "Neutron number N must lie within";
constexpr std::string_view msg_r0_bound_text = "Radius constant r0 (fm) must lie within";
constexpr message_form msg_protons_bound{msg_protons_bound_text, msg_protons_bound_text.size() + bounds_tail, true};
constexpr message_form msg_neutrons_bound{msg_neutrons_bound_text, msg_neutrons_bound_text.size() + bounds_tail, true};
constexpr message_form msg_r0_bound{msg_r0_bound_text, msg_r0_bound_text.size() + bounds_tail, true};

bool within(double value, double lowest, double highest) { return value >= lowest && value <= highest; }

struct input {
    param_vector params;
    double protons = 0.0;
    double neutrons = 0.0;
    int model = 0;
    double r0 = 0.0;
    int msg_len = 0;
    bool null_msg = false;
};

using outcome = record_outcome;

// A nucleon number: any double, a realistic integer, or a fraction.
double nucleon_number(byte_reader &bytes) {
    switch (bytes.u8() & 3) {
    case 0: return bytes.real();
    case 1: return bytes.u8();
    case 2: return std::bit_cast<double>(bytes.u64());
    default: return bytes.u16() / 16.0;
    }
}

// LSD, Myers-Swiatecki, or a number that names no model.
int model_number(byte_reader &bytes) {
    switch (bytes.u8() & 3) {
    case 0: return VORN_MODEL_LSD;
    case 1: return VORN_MODEL_MS;
    case 2: return bytes.negative();
    default: return 2 + bytes.u8();
    }
}

// The observables of the same shape for A = Z + N: the same verdict, and the
// values the physical units are made of.
void check_against_observables(const input &in, int status, const vorn_energy_t &e) {
    guarded_params params(in.params, false);
    vorn_observables_t o{};
    const int observables_status =
        vorn_compute_observables(params.data(), params.n(), in.protons + in.neutrons, &o, 0, nullptr);
    // The energy may refuse a shape the observables take: one whose
    // functionals do not converge (status 3).
    const bool unresolved = status == VORN_STATUS_INVALID_PARAMS && observables_status == VORN_STATUS_OK;
    expect(observables_status == status || unresolved, entry, "status differs from vorn_compute_observables");
    if (status != VORN_STATUS_OK) return;
    expect(e.neck_found == o.neck_found, entry, "neck_found differs from the observables'");
    if (e.neck_found == 0) return;  // no fragments: their fields stay 0 (even where R0 overflows)
    if (!(same_value(e.r12_fm, o.r12 * e.radius_fm) && same_value(e.r_neck_fm, o.r_neck * e.radius_fm))) {
        std::fprintf(stderr, "r12 %.17g vs %.17g, r_neck %.17g vs %.17g, R0 %.17g\n", e.r12_fm, o.r12 * e.radius_fm,
                     e.r_neck_fm, o.r_neck * e.radius_fm, e.radius_fm);
        fail("vorn_compute_energy: r12 or r_neck is not the observables' times R0");
    }
}

void check_success(const input &in, const vorn_energy_t &e) {
    expect(same_value(e.e_deformation, e.e_surface + e.e_coulomb + e.e_curvature), entry,
           "e_deformation is not the sum of its terms");
    expect(same_value(e.mass_number, in.protons + in.neutrons) && same_value(e.r0_fm, in.r0), entry,
           "mass number or r0 not the caller's");
    expect(e.heavy_side == 0 || e.heavy_side == 1 || e.heavy_side == -1, entry, "heavy_side not -1, 0 or 1");
    expect((e.neck_found == 0) == (e.heavy_side == 0), entry, "heavy_side without a neck, or none with one");
    if (e.neck_found == 1) {
        expect(!(e.a_heavy < e.a_light) && !(e.z_heavy < e.z_light), entry, "heavy fragment lighter");
    }
    if (in.model == VORN_MODEL_MS) {
        expect(std::bit_cast<std::uint64_t>(e.e_curvature_sphere) == 0, entry, "curvature term in the MS drop");
    }
    if (!moderate(in.params)) return;
    const double b[] = {e.b_surface, e.b_coulomb, e.b_curvature};
    for (const double v : b) {
        if (!(std::isfinite(v) && v > 0.0)) {
            std::fprintf(stderr, "functionals %.17g %.17g %.17g\n", e.b_surface, e.b_coulomb, e.b_curvature);
            fail("vorn_compute_energy: a functional not finite and positive");
        }
    }
}

outcome run(const input &in, unsigned char fill) {
    guarded_message msg(in.msg_len, in.null_msg);
    vorn_energy_t e{};
    outcome out = call_record_entry(in.params, fill, msg, entry, e,
                                    [&](const double *p, int n, vorn_energy_t *r, int len, char *m) {
                                        return vorn_compute_energy(p, n, in.protons, in.neutrons, in.model, in.r0,
                                                                   r, len, m);
                                    });
    const bool nucleus_usable = usable(in.protons) && usable(in.neutrons) && usable(in.r0) &&
                                within(in.protons, 0.0, max_nucleon_number) &&
                                within(in.neutrons, 0.0, max_nucleon_number) &&
                                within(in.r0, min_radius_constant, max_radius_constant);
    const bool model_known = in.model == VORN_MODEL_LSD || in.model == VORN_MODEL_MS;
    if (!usable(in.protons)) {
        expect(out.status == VORN_STATUS_INVALID_PARAMS, entry, "unusable Z not status 3");
        out.message.assign(msg.check({msg_bad_protons}));
    } else if (!usable(in.neutrons)) {
        expect(out.status == VORN_STATUS_INVALID_PARAMS, entry, "unusable N not status 3");
        out.message.assign(msg.check({msg_bad_neutrons}));
    } else if (!usable(in.r0)) {
        expect(out.status == VORN_STATUS_INVALID_PARAMS, entry, "unusable r0 not status 3");
        out.message.assign(msg.check({msg_bad_r0}));
    } else if (!within(in.protons, 0.0, max_nucleon_number)) {
        expect(out.status == VORN_STATUS_INVALID_PARAMS, entry, "Z beyond its bound not status 3");
        out.message.assign(msg.check({msg_protons_bound}));
    } else if (!within(in.neutrons, 0.0, max_nucleon_number)) {
        expect(out.status == VORN_STATUS_INVALID_PARAMS, entry, "N beyond its bound not status 3");
        out.message.assign(msg.check({msg_neutrons_bound}));
    } else if (!within(in.r0, min_radius_constant, max_radius_constant)) {
        expect(out.status == VORN_STATUS_INVALID_PARAMS, entry, "r0 beyond its bounds not status 3");
        out.message.assign(msg.check({msg_r0_bound}));
    } else if (!model_known) {
        expect(out.status == VORN_STATUS_INVALID_PARAMS, entry, "unknown model not status 3");
        out.message.assign(msg.check({msg_bad_model}));
    } else if (out.status == VORN_STATUS_INVALID_PARAMS && in.params.usable()) {
        out.message.assign(msg.check({msg_unresolved}));
    } else {
        out.message.assign(check_parameter_outcome(msg, in.params, out.status, entry));
    }

    if (out.status == VORN_STATUS_OK) {
        check_success(in, e);
    }
    // Z + N may overflow to infinity; the observables then refuse it, which
    // the energy's own checks need not mirror.
    if (nucleus_usable && model_known && usable(in.protons + in.neutrons)) {
        check_against_observables(in, out.status, e);
    }
    return out;
}

}  // namespace

VORN_FUZZ_ENTRY_POINT(const std::uint8_t *data, std::size_t size) {
    byte_reader bytes(data, size);
    input in;
    in.params = param_vector::read(bytes);
    in.protons = nucleon_number(bytes);
    in.neutrons = nucleon_number(bytes);
    in.model = model_number(bytes);
    in.r0 = bytes.real();
    in.msg_len = read_msg_len(bytes, in.null_msg);

    const outcome first = run_twice(in, run, entry);
    check_entries_past_ignored(in, first, run, last_entry_read, entry, "reads past entry 100");
    return 0;
}
