// C entries of libvorn_micro.  Each zeroes its outputs, turns its explicit
// settings into the core's, calls the core and copies out; the frame of the
// shape library's entries (message hand-over, zeroing) is shared.  No
// exception leaves an entry: an allocation failure answers status 3.
#include <vorn_micro.h>
#include <vorn_micro.hpp>

#include "frame.hpp"
#include "number_text.hpp"

#include <cstring>
#include <exception>
#include <span>
#include <string>

namespace {

using vorn_micro_mod::MicroSettings;
using vorn_micro_mod::NucleonKind;
using vorn_parameterization_c_api_mod::deliver_message;
using vorn_parameterization_c_api_mod::zero_output;

constexpr std::string_view msg_out_of_memory = "Out of memory in the microscopic energy";

// Code and message travel together through the helpers; a default-constructed Status is success
// with an empty message, which is why helpers return {} when all went well.
struct Status {
    int code = VORN_STATUS_OK;
    std::string message;
};

// The C settings, checked where the C++ defaults would otherwise apply: the
// oscillator quantum has no default here.
Status settings_from(int n_max, double hbar_omega0, double gamma, int order, double cut,
                     MicroSettings &settings) {
    // The negated comparison also rejects NaN, which hbar_omega0 <= 0.0 would let through. The
    // other settings are copied unchecked, and on this failure settings is left untouched.
    if (!(hbar_omega0 > 0.0)) {
        return {VORN_STATUS_INVALID_PARAMS,
                "hbar_omega0 must be > 0 MeV (41 A^(-1/3) is the usual choice)"};
    }
    settings.basis.n_max = n_max;
    settings.basis.hbar_omega0_mev = hbar_omega0;
    settings.smoothing.gamma_hbar_omega = gamma;
    settings.smoothing.order = order;
    settings.smoothing.cut_hbar_omega = cut;
    return {};
}

// A zero or negative n_params gives an empty span without looking at the pointer. Without the
// test, a negative count cast to size_t would become an enormous length.
std::span<const double> params_span(const double *params, int n_params) {
    return n_params > 0 ? std::span<const double>(params, static_cast<std::size_t>(n_params))
                        : std::span<const double>();
}

int deliver(const Status &status, int msg_len, char *msg) {
    deliver_message(status.message, msg_len, msg);
    return status.code;
}

// The guard matters for a negative capacity from the caller: cast to size_t it would make memset
// run far past the array.
void zero_ints(int *values, int count) {
    if (count > 0) {
        std::memset(values, 0, sizeof(int) * static_cast<std::size_t>(count));
    }
}

// The message tells the caller the size to retry with: 10 levels against a capacity of 8 reads
// "capacity must be >= 10 (the levels of the basis), got: 8".
Status capacity_too_small(int count, int capacity) {
    return {VORN_STATUS_BAD_COUNT, "capacity must be >= " + vorn_micro_mod::detail::number_text(count) +
                                       " (the levels of the basis), got: " +
                                       vorn_micro_mod::detail::number_text(capacity)};
}

// The caller's output pointers, bundled so that zeroing and filling treat the same set. The struct
// owns nothing; the four arrays must hold capacity entries, and n_levels, fermi and gap are
// written without a null test.
struct LevelOutputs {
    int capacity;
    int *n_levels;
    double *energies;
    int *omega2;
    int *parity;
    double *v2;
    double *fermi;
    double *gap;

    void zero() const {
        *n_levels = 0;
        zero_output(energies, capacity);
        zero_ints(omega2, capacity);
        zero_ints(parity, capacity);
        zero_output(v2, capacity);
        *fermi = 0.0;
        *gap = 0.0;
    }

    // Copies out one entry per level, with v2 matched to the levels by index, so both core vectors
    // must run in the same order. The size is tested against the actual level count before the
    // first write, so a failure here leaves the outputs as zero() set them. Entries from count up
    // to capacity stay zero.
    Status fill(const vorn_micro_mod::NucleonCorrections &c) const {
        const auto count = static_cast<int>(c.levels.levels.size());
        if (capacity < count) {
            return capacity_too_small(count, capacity);
        }
        for (int i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            energies[i] = c.levels.levels[k].energy_mev;
            omega2[i] = c.levels.levels[k].omega2;
            parity[i] = c.levels.levels[k].parity;
            v2[i] = c.pairing.v2[k];
        }
        *n_levels = count;
        *fermi = c.pairing.fermi_mev;
        *gap = c.pairing.gap_mev;
        return {};
    }
};

Status compute_levels(std::span<const double> params, int protons, int neutrons, int kind,
                      const MicroSettings &settings, const LevelOutputs &out) {
    if (kind != VORN_NEUTRON && kind != VORN_PROTON) {
        return {VORN_STATUS_INVALID_PARAMS,
                "kind must be VORN_NEUTRON (0) or VORN_PROTON (1), got: " + vorn_micro_mod::detail::number_text(kind)};
    }
    // Testing the capacity from n_max alone avoids running the whole calculation just to refuse
    // its result. A count of 0 means n_max is out of range; the capacity test is then skipped, so
    // the caller isn't given a misleading capacity message and n_max goes on to the core.
    const int count = vorn_micro_level_count(settings.basis.n_max);
    if (count > 0 && out.capacity < count) {
        return capacity_too_small(count, out.capacity);
    }
    const auto c = vorn_micro_mod::nucleon_corrections(
        params, protons, neutrons, kind == VORN_NEUTRON ? NucleonKind::neutron : NucleonKind::proton,
        settings);
    if (c.status != 0) {
        return {c.status, c.message};
    }
    return out.fill(c);
}

}  // namespace

extern "C" {

VORN_API double vorn_micro_hbar_omega0(int mass_number) {
    return vorn_micro_mod::default_hbar_omega0_mev(mass_number);
}

// Number of oscillator states with up to n_max quanta, one per pair of opposite spin projections:
// n_max = 2 gives 3 * 4 * 5 / 6 = 10, that is 1 + 3 + 6. Callers can size their arrays with it; 0
// marks an n_max outside the core's range.
VORN_API int vorn_micro_level_count(int n_max) {
    if (n_max < vorn_micro_mod::min_shells || n_max > vorn_micro_mod::max_shells) {
        return 0;
    }
    return (n_max + 1) * (n_max + 2) * (n_max + 3) / 6;
}

VORN_API int vorn_compute_levels(const double *params, int n_params, int protons, int neutrons,
                                 int kind, int n_max, double hbar_omega0, double gamma,
                                 int order, double cut, int capacity, int *n_levels,
                                 double *energies, int *omega2, int *parity, double *v2,
                                 double *fermi, double *gap, int msg_len, char *msg) {
    const LevelOutputs out{capacity, n_levels, energies, omega2, parity, v2, fermi, gap};
    // Zeroing comes before the try block, so every early return of the helpers already finds
    // cleared outputs.
    out.zero();
    Status status;
    try {
        MicroSettings settings;
        status = settings_from(n_max, hbar_omega0, gamma, order, cut, settings);
        if (status.code == VORN_STATUS_OK) {
            status = compute_levels(params_span(params, n_params), protons, neutrons, kind,
                                    settings, out);
        }
    } catch (const std::exception &) {
        status = {VORN_STATUS_INVALID_PARAMS, std::string(msg_out_of_memory)};
    }
    // Repeated so that zeroed outputs on failure do not depend on how far the calculation got.
    if (status.code != VORN_STATUS_OK) {
        out.zero();
    }
    return deliver(status, msg_len, msg);
}

VORN_API int vorn_compute_micro_energy(const double *params, int n_params, int protons,
                                       int neutrons, int model, double r0, int n_max,
                                       double hbar_omega0, double gamma, int order, double cut,
                                       vorn_micro_energy_t *energy, int msg_len, char *msg) {
    std::memset(energy, 0, sizeof *energy);
    Status status;
    try {
        MicroSettings settings;
        // settings_from does not touch model and r0, so they are set here and handed to the core
        // as given.
        settings.model = model;
        settings.r0_fm = r0;
        status = settings_from(n_max, hbar_omega0, gamma, order, cut, settings);
        if (status.code == VORN_STATUS_OK) {
            const auto e = vorn_micro_mod::micro_energy(params_span(params, n_params), protons,
                                                        neutrons, settings);
            status = {e.status, e.message};
            // The struct is written only on success; otherwise it keeps the zeros from the memset.
            // The initialiser is positional, so its order must follow the field order of
            // vorn_micro_energy_t.
            if (e.status == VORN_STATUS_OK) {
                *energy = {e.e_deformation_mev, e.e_shell_n_mev, e.e_shell_p_mev, e.e_pair_n_mev,
                           e.e_pair_p_mev,      e.gap_n_mev,     e.gap_p_mev,     e.fermi_n_mev,
                           e.fermi_p_mev,       e.e_micro_mev,   e.e_total_mev};
            }
        }
    } catch (const std::exception &) {
        status = {VORN_STATUS_INVALID_PARAMS, std::string(msg_out_of_memory)};
    }
    return deliver(status, msg_len, msg);
}

}  // extern "C"
