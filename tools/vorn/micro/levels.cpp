#include "micro/levels.hpp"

#include "common/numbers.hpp"
#include "common/picture_file.hpp"
#include "common/report.hpp"
#include "common/support.hpp"
#include "micro/nilsson_picture.hpp"
#include "micro/settings.hpp"

#include <vorn_micro.hpp>

#include <cstdint>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace vorn_tool {

namespace {

using vorn_micro_mod::NucleonCorrections;
using vorn_micro_mod::NucleonKind;

struct levels_texts_t {
    common_t common;
    std::string protons = format_roundtrip(default_protons);
    std::string neutrons = format_roundtrip(default_neutrons);
    std::string kind = "neutron";
    micro_texts_t micro;
    std::string along;
    std::string plot;
};

// Largest number of shapes along a path: a Nilsson diagram needs a few dozen,
// and each point costs a diagonalisation.
constexpr std::int64_t max_path_points = 2001;

// NAME=START:STOP:COUNT, NAME one of c, a3, a4, ...
path_t to_path(const std::string &text)
{
    const auto eq = text.find('=');
    const auto colon1 = text.find(':', eq == std::string::npos ? 0 : eq);
    const auto colon2 = colon1 == std::string::npos ? std::string::npos : text.find(':', colon1 + 1);
    if (eq == std::string::npos || colon2 == std::string::npos) {
        throw usage_error("--along: expected NAME=START:STOP:COUNT (e.g. c=0.8:1.8:41), got '" + text + "'");
    }
    path_t path;
    path.name = text.substr(0, eq);
    const auto index = param_index(path.name);
    if (!index) {
        throw usage_error("--along: '" + path.name + "' is not a shape parameter (c, a3, a4, ...)");
    }
    path.index = *index;
    path.start = to_double("--along start", text.substr(eq + 1, colon1 - eq - 1));
    path.stop = to_double("--along stop", text.substr(colon1 + 1, colon2 - colon1 - 1));
    path.count = static_cast<int>(to_integer("--along count", text.substr(colon2 + 1), 1, max_path_points));
    return path;
}

std::vector<double> shape_at(std::vector<double> params, const path_t &path, int i)
{
    if (params.size() <= path.index) {
        params.resize(path.index + 1, 0.0);
    }
    params[path.index] = path.count == 1 ? path.start
                                         : path.start + (path.stop - path.start) * i / (path.count - 1);
    return params;
}

report_t levels_report(const std::vector<double> &params, const std::string &kind, const micro_setup_t &setup)
{
    report_t report;
    report.command = "levels";
    report.params = params;
    report.inputs = {{"protons", std::int64_t{setup.protons}},
                     {"neutrons", std::int64_t{setup.neutrons}},
                     {"kind", kind}};
    const auto settings = micro_inputs(setup);
    report.inputs.insert(report.inputs.end(), settings.begin(), settings.end());
    return report;
}

// Appends one shape's levels to the columns e, omega2, parity, v2 that start
// at columns[first].
void append_levels(std::vector<column_t> &columns, std::size_t first, const NucleonCorrections &c)
{
    for (std::size_t i = 0; i < c.levels.levels.size(); ++i) {
        const auto &level = c.levels.levels[i];
        columns[first].values.push_back(level.energy_mev);
        columns[first + 1].values.push_back(level.omega2);
        columns[first + 2].values.push_back(level.parity);
        columns[first + 3].values.push_back(c.pairing.v2[i]);
    }
}

std::vector<column_t> level_columns() { return {{"e", {}}, {"omega2", {}}, {"parity", {}}, {"v2", {}}}; }

// The JSON form of one shape's levels: the report's document with `levels`
// as objects (e MeV, omega2, parity where the shape conserves it, v2).
std::string levels_json(report_t report)
{
    const std::vector<column_t> columns = std::move(report.columns);
    report.columns.clear();
    std::string out = write_json(report);
    out.erase(out.rfind('}'));
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    out += ",\n  \"levels\": [";
    const std::size_t n = columns.empty() ? 0 : columns[0].values.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int parity = static_cast<int>(columns[2].values[i]);
        out += std::string(i == 0 ? "\n    " : ",\n    ") + "{\"e\": " + json_number(columns[0].values[i]) +
               ", \"omega2\": " + std::to_string(static_cast<int>(columns[1].values[i]));
        if (parity != 0) {
            out += ", \"parity\": " + std::to_string(parity);
        }
        out += ", \"v2\": " + json_number(columns[3].values[i]) + "}";
    }
    out += "\n  ]\n}\n";
    return out;
}

int run_single(const levels_texts_t &t, const std::vector<double> &params, NucleonKind kind,
               const micro_setup_t &setup)
{
    report_t report = levels_report(params, t.kind, setup);
    const NucleonCorrections c =
        vorn_micro_mod::nucleon_corrections(params, setup.protons, setup.neutrons, kind, setup.settings);
    report.status = c.status;
    report.message = c.message;
    report.results = {{"fermi", c.pairing.fermi_mev},
                      {"gap", c.pairing.gap_mev},
                      {"fermi_smooth", c.shell.fermi_smooth_mev},
                      {"e_shell", c.shell.e_shell_mev},
                      {"e_pair", c.pairing.e_pair_mev},
                      {"hbar_omega0", c.levels.hbar_omega0_mev}};
    if (c.status == 0) {
        report.columns = level_columns();
        append_levels(report.columns, 0, c);
    }
    if (c.status == 0 && t.common.format == "json") {
        emit(t.common.output, levels_json(report));
        return exit_ok;
    }
    return finish(report, t.common);
}

int run_path(const levels_texts_t &t, const std::vector<double> &params, NucleonKind kind,
             const micro_setup_t &setup)
{
    const path_t path = to_path(t.along);
    report_t report = levels_report(params, t.kind, setup);
    report.inputs.push_back({"along", t.along});
    nilsson_data_t diagram{path, t.kind, setup.protons, setup.neutrons, {}};
    // path value and Fermi level of each row, then the levels' own columns
    report.columns = {{path.name, {}}, {"fermi", {}}};
    for (auto &column : level_columns()) {
        report.columns.push_back(std::move(column));
    }
    for (int i = 0; i < path.count; ++i) {
        const auto shape = shape_at(params, path, i);
        const NucleonCorrections c =
            vorn_micro_mod::nucleon_corrections(shape, setup.protons, setup.neutrons, kind, setup.settings);
        if (c.status != 0) {
            report.status = c.status;
            report.message = path.name + " = " + format_short(shape[path.index], 6) + ": " + c.message;
            report.columns.clear();
            return finish(report, t.common);
        }
        const std::size_t rows = c.levels.levels.size();
        report.columns[0].values.insert(report.columns[0].values.end(), rows, shape[path.index]);
        report.columns[1].values.insert(report.columns[1].values.end(), rows, c.pairing.fermi_mev);
        append_levels(report.columns, 2, c);
        diagram.points.push_back({shape[path.index], c.levels.levels, c.pairing.fermi_mev});
    }
    const int code = finish(report, t.common);
    if (!t.plot.empty()) {
        write_picture("--plot", t.plot, nilsson_svg(diagram));
    }
    return code;
}

}  // namespace

void register_micro_commands(CLI::App &app, command_action_t &action)
{
    auto t = std::make_shared<levels_texts_t>();
    auto *sub = app.add_subcommand("levels", "Woods-Saxon single-particle levels (MeV) of one kind of nucleon in the "
                                             "shape, with BCS occupations, Fermi level and gap; --along: a Nilsson "
                                             "diagram");
    add_common(*sub, t->common);
    sub->add_option("--protons", t->protons, "Proton number Z")->capture_default_str()->type_name("Z");
    sub->add_option("--neutrons", t->neutrons, "Neutron number N")->capture_default_str()->type_name("N");
    sub->add_option("--kind", t->kind, "Which nucleons' levels")
        ->check(CLI::IsMember({"neutron", "proton"}))
        ->capture_default_str();
    add_micro_options(*sub, t->micro);
    sub->add_option("--along", t->along, "Levels along a path of one parameter: NAME=START:STOP:COUNT")
        ->type_name("NAME=START:STOP:COUNT");
    sub->add_option("--plot", t->plot, "With --along: draw the Nilsson diagram into FILE: .svg, or .png")
        ->type_name("FILE.svg|.png");
    sub->callback([&action, t] {
        action = [t] {
            const auto params = to_shape(t->common.params);
            const nucleus_t nucleus = to_nucleus(t->protons, t->neutrons, "lsd", "");
            const micro_setup_t setup = to_micro_setup(t->micro, nucleus);
            const NucleonKind kind = t->kind == "proton" ? NucleonKind::proton : NucleonKind::neutron;
            if (!t->plot.empty()) {
                if (t->along.empty()) {
                    throw usage_error("--plot draws a Nilsson diagram and needs --along");
                }
                check_picture_path("--plot", t->plot);
            }
            return t->along.empty() ? run_single(*t, params, kind, setup) : run_path(*t, params, kind, setup);
        };
    });
}

}  // namespace vorn_tool
