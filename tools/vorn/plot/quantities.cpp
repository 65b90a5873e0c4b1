#include "plot/quantities.hpp"

#include "common/report.hpp"
#include "common/support.hpp"

#include <array>

namespace vorn_tool {

namespace {

struct known_quantity_t {
    std::string_view column;
    std::string_view symbol;
    std::string_view units;
};

// Lengths of the dimensionless outputs are in units of R0, the radius of the
// sphere of equal volume; Q_l = integral of r^l P_l dV is in R0^(l+3).
constexpr std::array<known_quantity_t, 55> known = {{
    {"status", "status", ""},
    {"observables_status", "observables status", ""},
    {"energy_status", "energy status", ""},
    {"neck_found", "neck found", ""},
    {"z_shift", "z_shift", "R\u2080"},
    {"r_theta_0", "R(0)", "R\u2080"},
    {"r_theta_pi", "R(\u03c0)", "R\u2080"},
    {"z_neck", "z_neck", "R\u2080"},
    {"r_neck", "r_neck", "R\u2080"},
    {"volume", "V", "R\u2080\u00b3"},
    {"z_center_of_mass", "z_cm", "R\u2080"},
    {"q1", "Q1", "R\u2080\u2074"},
    {"q2", "Q2", "R\u2080\u2075"},
    {"q3", "Q3", "R\u2080\u2076"},
    {"q4", "Q4", "R\u2080\u2077"},
    {"q5", "Q5", "R\u2080\u2078"},
    {"q6", "Q6", "R\u2080\u2079"},
    {"volume_left", "V_left", "R\u2080\u00b3"},
    {"volume_right", "V_right", "R\u2080\u00b3"},
    {"fraction_left", "V_left / V", ""},
    {"fraction_right", "V_right / V", ""},
    {"mass_left", "A_left", ""},
    {"mass_right", "A_right", ""},
    {"z_left", "z_left", "R\u2080"},
    {"z_right", "z_right", "R\u2080"},
    {"r12", "R12", "R\u2080"},
    // Liquid-drop energy and its shape factors.
    {"e_deformation", "E_def", "MeV"},
    {"b_surface", "B_s", ""},
    {"b_coulomb", "B_C", ""},
    {"b_curvature", "B_k", ""},
    // Physical units of the moments and lengths.
    {"q20", "Q20", "b"},
    {"q20_charge_b", "(Z/A)\u00b7Q20", "b"},  // the charge moment of a uniform charge density
    {"q30", "Q30", "b^(3/2)"},
    {"q40", "Q40", "b\u00b2"},
    {"beta2", "\u03b22", ""},
    {"beta3", "\u03b23", ""},
    {"beta4", "\u03b24", ""},
    {"e_surface", "E_s", "MeV"},
    {"e_coulomb", "E_C", "MeV"},
    {"e_curvature", "E_k", "MeV"},
    {"a_heavy", "A_H", ""},
    {"a_light", "A_L", ""},
    {"z_heavy", "Z_H", ""},
    {"z_light", "Z_L", ""},
    // Shell and pairing corrections (the micro output).
    {"micro_status", "micro status", ""},
    {"e_shell_n", "\u03b4E_shell,n", "MeV"},
    {"e_shell_p", "\u03b4E_shell,p", "MeV"},
    {"e_pair_n", "\u03b4E_pair,n", "MeV"},
    {"e_pair_p", "\u03b4E_pair,p", "MeV"},
    {"gap_n", "\u0394_n", "MeV"},
    {"gap_p", "\u0394_p", "MeV"},
    {"fermi_n", "\u03bb_n", "MeV"},
    {"fermi_p", "\u03bb_p", "MeV"},
    {"e_micro", "E_micro", "MeV"},
    {"e_total", "E_tot", "MeV"},
}};

// Columns in fm carry the suffix: r12_fm is R12 in fm.
constexpr std::string_view fm_suffix = "_fm";

// Longest long name used as a symbol.
constexpr std::size_t max_symbol_length = 24;

}  // namespace

quantity_label_t describe_quantity(std::string_view column, std::string_view units, std::string_view long_name)
{
    // "1" is how files (CF conventions) mark a dimensionless quantity.
    if (units == "1") {
        units = {};
    }
    quantity_label_t q{std::string(column), std::string(units)};
    // A column the tool writes is labelled by the tool's own table, so that a
    // map reads the same whichever format it came from (HDF5 attributes spell
    // R0 in ASCII).
    for (const auto &k : known) {
        if (k.column == column) {
            q.symbol = k.symbol;
            q.units = k.units;
        }
    }
    if (column.size() > fm_suffix.size() && column.substr(column.size() - fm_suffix.size()) == fm_suffix) {
        const quantity_label_t base = describe_quantity(column.substr(0, column.size() - fm_suffix.size()));
        q.symbol = base.symbol;
        if (units.empty()) {
            q.units = "fm";
        }
    }
    if (param_index(column)) {
        q.symbol = std::string(column);  // the deformation parameters are dimensionless
    }
    // A column the tool does not know is named by the file's long name when
    // that fits a title; descriptions stay in the file.
    if (!long_name.empty() && long_name.size() <= max_symbol_length && q.symbol == column) {
        q.symbol = std::string(long_name);
    }
    return q;
}

std::string axis_title(const quantity_label_t &q)
{
    return q.units.empty() ? q.symbol : q.symbol + " [" + q.units + "]";
}

double default_contour_step(const quantity_label_t &q)
{
    return q.units == "MeV" ? 1.0 : 0.0;
}

double default_colour_span(const quantity_label_t &q)
{
    constexpr double energy_span_mev = 30.0;
    return q.units == "MeV" ? energy_span_mev : 0.0;
}

}  // namespace vorn_tool

namespace vorn_tool {

map_value_kind_t map_kind_of(std::string_view column)
{
    constexpr std::string_view status_suffix = "status";
    if (column.size() >= status_suffix.size() &&
        column.substr(column.size() - status_suffix.size()) == status_suffix) {
        return map_value_kind_t::status;
    }
    return column == "neck_found" ? map_value_kind_t::flag : map_value_kind_t::real;
}

std::string nucleus_caption(const std::string &protons, const std::string &neutrons, const std::string &model,
                            const std::string &r0)
{
    const std::string name = model == "ms" ? "Myers\u2013Swiatecki" : model == "lsd" ? "LSD" : model;
    return "Z = " + protons + ", N = " + neutrons + ", " + name + ", r0 = " + r0 + " fm";
}

std::string nucleus_caption_of_definition(const std::string &definition)
{
    auto field = [&](const std::string &name) { return definition_field(definition, name); };
    const std::string protons = field("protons");
    const std::string neutrons = field("neutrons");
    if (protons.empty() || neutrons.empty()) {
        return {};
    }
    return nucleus_caption(protons, neutrons, field("model"), field("r0"));
}

}  // namespace vorn_tool
