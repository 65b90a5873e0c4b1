// The microscopic-macroscopic energy: the liquid drop's deformation energy
// plus, for neutrons and protons, the shell and pairing corrections of the
// Woods-Saxon levels in the same shape.  Data flow one way: levels ->
// Strutinsky smoothing (smooth Fermi level and density) -> pairing (window,
// strength from the smooth density) -> energy.
#include "number_text.hpp"
#include "strutinsky.hpp"

#include <vorn_micro.hpp>
#include <vorn_parameterization.hpp>

#include <vorn_micro.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn_micro_mod {
namespace {

const char *kind_name(NucleonKind kind) { return kind == NucleonKind::neutron ? "neutrons" : "protons"; }

std::string continuum_message(NucleonKind kind, int particles, double fermi) {
    std::array<char, 200> text{};
    // snprintf cuts the text at 199 characters and still ends it with a NUL, so text.data() is a
    // valid C string however long the number prints.
    std::snprintf(text.data(), text.size(),
                  "Fermi level of the %s lies in the continuum (lambda = %.3f MeV for %d): "
                  "no bound levels hold them",
                  kind_name(kind), fermi, particles);
    return text.data();
}

// Each level holds two nucleons, hence twice the level count; it is widened to long long before
// doubling.
std::string basis_too_small_message(NucleonKind kind, int particles, std::size_t levels, int n_max) {
    return "The basis with N_max = " + detail::number_text(n_max) + " holds " +
           detail::number_text(2 * static_cast<long long>(levels)) + " " + kind_name(kind) + " states, fewer than " +
           detail::number_text(particles);
}

// The Fermi level is in the continuum when the BCS Fermi level is not below 0
// or the last nucleon's level is unbound.
bool in_continuum(const NucleonCorrections &c, int particles) {
    // Levels fill in pairs from the bottom, so particles 3 and 4 both sit in level index 1 and
    // particle 5 in index 2. The index is valid only for 1 <= particles <= 2 * levels, which the
    // caller has established by the time it asks.
    const double last = c.levels.levels[static_cast<std::size_t>((particles - 1) / 2)].energy_mev;
    // Both tests are needed. With levels at -1 and +3 MeV around an even filling and no gap, the
    // last nucleon is bound but the Fermi level is midway, at +1. For odd numbers the blocked
    // level is left out of the BCS problem, so only the second test looks at it.
    return c.pairing.fermi_mev >= 0.0 || last >= 0.0;
}

// Marks the corrections failed; the status and message are copied before
// anything is moved.
NucleonCorrections fail(NucleonCorrections &c, int status, const std::string &message) {
    c.status = status;
    c.message = message;
    // The stages finished before the failure travel along with the status, and c is moved-from
    // afterwards, so callers return at once.
    return std::move(c);
}

// Cuts trailing blanks only. A text of nothing but blanks gives npos and so an empty string.
std::string trimmed(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

}  // namespace

// Falls with the cube root of A: A = 64 gives a quarter of the coefficient. The guard keeps A = 0
// from dividing by zero and returns 0 for it and for negative numbers.
double default_hbar_omega0_mev(int mass_number) noexcept {
    return mass_number < 1 ? 0.0 : VORN_MICRO_HBAR_OMEGA0_COEFFICIENT / std::cbrt(mass_number);
}

NucleonCorrections nucleon_corrections(std::span<const double> params, int protons, int neutrons,
                                       NucleonKind kind, const MicroSettings &settings) noexcept {
    NucleonCorrections c;
    // Checked before the levels are computed, so bad smoothing settings are refused without
    // solving for any.
    if (std::string problem = detail::smoothing_settings_problem(settings.smoothing);
        !problem.empty()) {
        return fail(c, 3, problem);
    }
    c.levels = single_particle_levels(params, protons, neutrons, kind, settings.basis);
    if (c.levels.status != 0) {
        return fail(c, c.levels.status, c.levels.message);
    }
    const int particles = kind == NucleonKind::neutron ? neutrons : protons;
    // Two nucleons per level: 70 levels hold 140, and 141 are refused. Checking here lets the
    // message name N_max, the setting that has to grow.
    if (static_cast<std::size_t>(particles) > 2 * c.levels.levels.size()) {
        return fail(c, 3,
                    basis_too_small_message(kind, particles, c.levels.levels.size(),
                                            settings.basis.n_max));
    }
    // The order of the levels is kept, so index i here, in the pairing's v2 and in c.levels.levels
    // is the same level.
    std::vector<double> energies;
    energies.reserve(c.levels.levels.size());
    for (const SingleParticleLevel &level : c.levels.levels) {
        energies.push_back(level.energy_mev);
    }
    c.shell = shell_correction(energies, particles, c.levels.hbar_omega0_mev, settings.smoothing);
    if (c.shell.status != 0) {
        return fail(c, c.shell.status, c.shell.message);
    }
    // The mass number is the whole nucleus for either kind, so neutrons and protons share the
    // average gap 12/sqrt(A), 1 MeV at A = 144. The density is halved because pairing counts pair
    // levels: 6 per MeV becomes 3.
    c.pairing = pairing_correction(energies, particles, protons + neutrons,
                                   0.5 * c.shell.density_smooth_per_mev);
    if (c.pairing.status != 0) {
        return fail(c, c.pairing.status, c.pairing.message);
    }
    // Has to come last, since it reads the Fermi level that the pairing step has just found.
    if (in_continuum(c, particles)) {
        return fail(c, 3, continuum_message(kind, particles, c.pairing.fermi_mev));
    }
    return c;
}

MicroEnergy micro_energy(std::span<const double> params, int protons, int neutrons,
                         const MicroSettings &settings) noexcept {
    // Failures return this separate object, so they carry a status and message but no partly
    // filled energies.
    MicroEnergy failed;
    vorn_parameterization_mod::vorn_energy_t macroscopic{};
    std::int32_t status = 0;
    std::array<char, VORN_MESSAGE_CAPACITY> text{};
    vorn_parameterization_mod::compute_vorn_energy_s(params, protons, neutrons, settings.model,
                                                     settings.r0_fm, macroscopic, status, text);
    if (status != 0) {
        failed.status = status;
        failed.message = trimmed(std::string_view(text.data(), text.size()));
        return failed;
    }
    // Neutrons, then protons; the first failure is the energy's.
    std::array<NucleonCorrections, 2> kinds;
    for (const NucleonKind kind : {NucleonKind::neutron, NucleonKind::proton}) {
        NucleonCorrections &c = kinds[kind == NucleonKind::neutron ? 0 : 1];
        c = nucleon_corrections(params, protons, neutrons, kind, settings);
        if (c.status != 0) {
            failed.status = c.status;
            failed.message = c.message;
            return failed;
        }
    }
    const NucleonCorrections &n = kinds[0];
    const NucleonCorrections &p = kinds[1];
    MicroEnergy e;
    e.e_deformation_mev = macroscopic.e_deformation;
    e.e_shell_n_mev = n.shell.e_shell_mev;
    e.e_shell_p_mev = p.shell.e_shell_mev;
    e.e_pair_n_mev = n.pairing.e_pair_mev;
    e.e_pair_p_mev = p.pairing.e_pair_mev;
    e.gap_n_mev = n.pairing.gap_mev;
    e.gap_p_mev = p.pairing.gap_mev;
    e.fermi_n_mev = n.pairing.fermi_mev;
    e.fermi_p_mev = p.pairing.fermi_mev;
    // Each kind is summed first, so exchanging the neutron and proton values leaves the result the
    // same to the bit.
    e.e_micro_mev = (e.e_shell_n_mev + e.e_pair_n_mev) + (e.e_shell_p_mev + e.e_pair_p_mev);
    e.e_total_mev = e.e_deformation_mev + e.e_micro_mev;
    e.hbar_omega0_mev = n.levels.hbar_omega0_mev;
    return e;
}

}  // namespace vorn_micro_mod
