#include "micro/settings.hpp"

#include "common/numbers.hpp"

#include <array>
#include <cmath>
#include <cstdint>

namespace vorn_tool {

namespace {

// Nucleon numbers must be whole numbers for the levels to be filled.
int to_nucleon_count(const std::string &option, double value)
{
    constexpr double min_nucleons = 2.0;
    constexpr double max_nucleons = 1000.0;  // far beyond any nucleus; the basis refuses earlier
    if (value != std::floor(value) || value < min_nucleons || value > max_nucleons) {
        throw usage_error(option + ": the shell correction needs a whole number of nucleons from 2 to 1000, got " +
                          format_short(value, 10));
    }
    return static_cast<int>(value);
}

constexpr std::array<micro_field_t, micro_value_count> fields{{
    {"e_shell_n", "MeV"},
    {"e_shell_p", "MeV"},
    {"e_pair_n", "MeV"},
    {"e_pair_p", "MeV"},
    {"gap_n", "MeV"},
    {"gap_p", "MeV"},
    {"fermi_n", "MeV"},
    {"fermi_p", "MeV"},
    {"e_micro", "MeV"},
    {"e_total", "MeV"},
}};

}  // namespace

void add_micro_options(CLI::App &sub, micro_texts_t &texts)
{
    sub.add_option("--shells", texts.shells, "Oscillator shells N_max of the Woods-Saxon basis, 2..30")
        ->capture_default_str()
        ->type_name("N_MAX");
    sub.add_option("--hbar-omega", texts.hbar_omega, "Oscillator quantum hbar omega0 in MeV (default: 41 A^(-1/3))")
        ->type_name("MEV");
    sub.add_option("--smoothing", texts.smoothing, "Strutinsky smoothing width gamma in units of hbar omega0")
        ->capture_default_str()
        ->type_name("GAMMA");
    sub.add_option("--order", texts.order, "Order 2M of the Strutinsky curvature correction (even, 0..20)")
        ->capture_default_str()
        ->type_name("2M");
    sub.add_option("--smoothing-cut", texts.cut,
                   "Smooth only over levels up to this many hbar omega0 above the Fermi level (0: all levels)")
        ->capture_default_str()
        ->type_name("HBAR_OMEGA");
}

micro_setup_t to_micro_setup(const micro_texts_t &texts, const nucleus_t &nucleus)
{
    micro_setup_t setup;
    setup.protons = to_nucleon_count("--protons", nucleus.protons);
    setup.neutrons = to_nucleon_count("--neutrons", nucleus.neutrons);
    auto &s = setup.settings;
    s.model = nucleus.model;
    s.r0_fm = nucleus.r0;
    s.basis.n_max = static_cast<int>(
        to_integer("--shells", texts.shells, vorn_micro_mod::min_shells, vorn_micro_mod::max_shells));
    s.basis.hbar_omega0_mev = texts.hbar_omega.empty() ? 0.0 : to_positive("--hbar-omega", texts.hbar_omega);
    s.smoothing.gamma_hbar_omega = to_positive("--smoothing", texts.smoothing);
    s.smoothing.order =
        static_cast<int>(to_integer("--order", texts.order, 0, vorn_micro_mod::max_smoothing_order));
    if (s.smoothing.order % 2 != 0) {
        throw usage_error("--order: the curvature correction has an even order, got " + texts.order);
    }
    s.smoothing.cut_hbar_omega = to_double("--smoothing-cut", texts.cut);
    if (!(s.smoothing.cut_hbar_omega >= 0.0) || !std::isfinite(s.smoothing.cut_hbar_omega)) {
        throw usage_error("--smoothing-cut: must be finite and >= 0 (0: every level), got " + texts.cut);
    }
    return setup;
}

std::vector<field_t> micro_inputs(const micro_setup_t &setup)
{
    const auto &s = setup.settings;
    return {{"shells", std::int64_t{s.basis.n_max}},
            {"hbar_omega", s.basis.hbar_omega0_mev},
            {"smoothing", s.smoothing.gamma_hbar_omega},
            {"order", std::int64_t{s.smoothing.order}},
            {"smoothing_cut", s.smoothing.cut_hbar_omega}};
}

std::span<const micro_field_t> micro_fields() { return fields; }

std::vector<double> micro_values(const vorn_micro_mod::MicroEnergy &e)
{
    return {e.e_shell_n_mev, e.e_shell_p_mev, e.e_pair_n_mev, e.e_pair_p_mev, e.gap_n_mev,
            e.gap_p_mev,     e.fermi_n_mev,   e.fermi_p_mev,  e.e_micro_mev,  e.e_total_mev};
}

std::string micro_description(const micro_setup_t &setup)
{
    const auto &s = setup.settings;
    std::string text = "; shells " + std::to_string(s.basis.n_max);
    if (s.basis.hbar_omega0_mev > 0.0) {
        text += "; hbar_omega " + format_roundtrip(s.basis.hbar_omega0_mev);
    }
    text += "; smoothing " + format_roundtrip(s.smoothing.gamma_hbar_omega) + "; order " +
            std::to_string(s.smoothing.order) + "; smoothing_cut " + format_roundtrip(s.smoothing.cut_hbar_omega);
    return text;
}

void append_micro_energy(report_t &report, std::span<const double> params, const micro_setup_t &setup)
{
    report.inputs.push_back({"shell", std::string("ws")});
    const auto inputs = micro_inputs(setup);
    report.inputs.insert(report.inputs.end(), inputs.begin(), inputs.end());
    if (report.status != 0) {
        return;
    }
    const auto energy = vorn_micro_mod::micro_energy(params, setup.protons, setup.neutrons, setup.settings);
    const auto values = micro_values(energy);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        report.results.push_back({fields[i].name, values[i]});
    }
    report.results.push_back({"hbar_omega0", energy.hbar_omega0_mev});
    report.status = energy.status;
    report.message = energy.message;
}

}  // namespace vorn_tool
