/*
 * Runs the analysis of an energy grid from file to report: the file becomes a table, the table a
 * surface, and the surface an analysis of minima, saddles, paths and barriers. Parsing only stores
 * a deferred action; run_pes does the work when that action is called. One analysis object is
 * changed in place, so order matters: the Newton search moves its points, the least-action path is
 * then searched again from the moved ground state, and only after that are the paths and the
 * report written.
 */
#include "pes/cli.hpp"

#include "common/support.hpp"
#include "pes/barrier.hpp"
#include "pes/newton.hpp"
#include "pes/pes_report.hpp"
#include "pes/surface_table.hpp"
#include "plot/scan_table.hpp"
#include "scan/lock.hpp"
#include "scan/merge.hpp"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace vorn_tool {

namespace {

// "c,a4" gives the two names c and a4, while "c,,a4" is refused at its empty item. Blanks are not
// trimmed, so "c, a4" yields a second name that starts with a space.
std::vector<std::string> split_list(const std::string &text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        if (item.empty()) {
            throw usage_error("--axes " + text + ": give the axis columns as NAME,NAME,...");
        }
        out.push_back(item);
    }
    return out;
}

// The texts as given on the command line. An empty text means the option was not given, which is
// how the code below tells a default from a choice.
struct pes_options_t {
    std::string path;
    std::string energy;
    std::string axes;
    std::string exit;
    std::string exit_neck;
    std::string zero_point;
    std::string min_depth;
    bool action = false;
    std::string format = "table";
    std::string output;
};

// Turns the texts into the analysis settings. It needs the finished surface, because the default
// exit rule depends on whether the grid carries a neck radius.
vorn_surface_mod::analysis_options_t analysis_options(const pes_options_t &o, const table_surface_t &s)
{
    vorn_surface_mod::analysis_options_t out;
    // An explicit --exit wins; without one, a surface with no neck values ends its paths at the
    // far edge and one with them at the neck.
    const std::string exit = !o.exit.empty() ? o.exit : s.surface.neck.empty() ? "far-edge" : "neck";
    if (exit != "neck" && exit != "far-edge") {
        throw usage_error("--exit " + o.exit + ": give neck or far-edge");
    }
    out.exit = exit == "neck" ? vorn_surface_mod::exit_rule_t::neck : vorn_surface_mod::exit_rule_t::far_edge;
    // Without --exit-neck the field keeps the library's own default, so nothing is assigned here.
    if (!o.exit_neck.empty()) {
        out.exit_neck = to_double("--exit-neck", o.exit_neck);
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // refused along with negative radii.
        if (!(out.exit_neck >= 0.0) || !std::isfinite(out.exit_neck)) {
            throw usage_error("--exit-neck " + o.exit_neck + ": give a neck radius >= 0 in R0");
        }
    }
    out.zero_point = o.zero_point.empty() ? 0.0 : to_double("--zero-point", o.zero_point);
    out.min_depth = o.min_depth.empty() ? 0.0 : to_double("--min-depth", o.min_depth);
    if (!std::isfinite(out.zero_point) || !(out.min_depth >= 0.0) || !std::isfinite(out.min_depth)) {
        throw usage_error("--zero-point must be finite and --min-depth finite and >= 0");
    }
    out.least_action = o.action;
    return out;
}

// The least action counts V - E0 up from the ground state's energy, which the
// analysis takes from its quadratic fit. When the Newton search has moved
// the ground state, the path is searched again from the energy reported for
// it (a few keV to a tenth of an MeV lower or higher on a coarse grid).
void act_from_refined_ground(const table_surface_t &s, vorn_surface_mod::analysis_options_t options,
                             const vorn_surface_mod::stationary_point_t &fitted_ground,
                             vorn_surface_mod::analysis_t &a)
{
    // Matched by grid node, since refinement changes a point's coordinates and energy but leaves
    // its node alone.
    const auto refined = std::find_if(a.minima.begin(), a.minima.end(), [&](const auto &m) {
        return m.node.node == fitted_ground.node.node;
    });
    if (!options.least_action || refined == a.minima.end() ||
        refined->point.energy == fitted_ground.point.energy) {
        return;
    }
    // The new search fits the same grid and so starts again from the fitted energy; the shift
    // makes up the difference. With a fitted ground state at -1.00, a refined one at -1.05 and a
    // zero point of 0.50, the shifted zero point is 0.45, and E0 = -1.00 + 0.45 = -0.55 lies 0.50
    // above the refined energy.
    options.zero_point += refined->point.energy - fitted_ground.point.energy;
    const vorn_surface_mod::analysis_t again = vorn_surface_mod::analyse_surface(s.surface, options);
    auto is_action = [](const vorn_surface_mod::path_t &p) { return p.name == "least_action"; };
    // The old least-action path goes before the new one is appended, or there would be two.
    // Nothing else is taken from the second analysis, whose minima and saddles are unrefined.
    std::erase_if(a.paths, is_action);
    std::copy_if(again.paths.begin(), again.paths.end(), std::back_inserter(a.paths), is_action);
}

// `-o -` is standard output; a file is replaced whole or not at all.
void write_paths(const std::string &output, const std::string &text)
{
    write_file(output == "-" ? output : replaceable_output("--output", output), text);
}

// Checks the options that need no data first, so that a contradictory command line fails before a
// large file is read.
int run_pes(const pes_options_t &o)
{
    if (o.format != "table" && o.format != "json") {
        throw usage_error("--format " + o.format + ": give table or json");
    }
    if (o.output == "-" && o.format == "json") {
        // Both would be standard output: the JSON asked for was dropped.
        throw usage_error("--output - and --format json both write standard output: give --output a file");
    }
    if (!o.output.empty() && o.output != "-" && same_file(o.output, o.path)) {
        throw usage_error("--output " + o.output + " is the scan file itself: the paths would overwrite it");
    }
    // Of an HDF5 grid only what the analysis reads (with --action the
    // inertia columns too, whose names follow the axes: everything).
    std::vector<std::string> wanted;
    if (!o.action) {
        wanted = {"e_deformation", "e_total", "status", "energy_status", "q20", "q30", "r_neck"};
        if (!o.energy.empty()) {
            wanted.push_back(o.energy);
        }
    }
    const scan_table_t table = read_scan_table(o.path, wanted);
    const table_surface_t s = surface_from_table(table, {o.energy, o.axes.empty() ? std::vector<std::string>{}
                                                                                   : split_list(o.axes),
                                                         o.action});
    const vorn_surface_mod::analysis_options_t options = analysis_options(o, s);
    vorn_surface_mod::analysis_t a;
    try {
        // A grid the analysis refuses is reported as a usage error that names the file.
        a = vorn_surface_mod::analyse_surface(s.surface, options);
    } catch (const std::invalid_argument &e) {
        throw usage_error(o.path + ": " + e.what());
    }
    // A copy, taken before the refinement overwrites the minimum in place; act_from_refined_ground
    // needs the fitted energy to compare with.
    const std::optional<vorn_surface_mod::stationary_point_t> fitted_ground =
        a.minima.empty() ? std::nullopt : std::optional(a.minima.front());
    refine_on_library_energy(table, s, a);
    if (fitted_ground) {
        act_from_refined_ground(s, options, *fitted_ground, a);
    }
    // The paths are written before the report, so a failed write throws before anything is
    // printed.
    if (!o.output.empty()) {
        write_paths(o.output, pes_paths_csv(s, a));
    }
    if (o.output == "-") {
        return exit_ok;  // standard output carries the paths
    }
    // The flush comes before the check because a buffered write may fail only when it reaches the
    // device.
    std::cout << (o.format == "json" ? vorn_surface_mod::analysis_json(s.surface, a) : pes_table(o.path, s, a))
              << std::flush;
    if (!std::cout) {
        throw io_error("cannot write to standard output");
    }
    return exit_ok;
}

void add_pes_command(CLI::App &app, command_action_t &action)
{
    // Shared ownership keeps the texts alive after this function returns: CLI11 writes into them
    // during the parse, and the stored action reads them later.
    auto o = std::make_shared<pes_options_t>();
    auto *pes = app.add_subcommand("pes", "Minima, saddles, fission paths and barriers of a potential-energy "
                                          "surface on a grid (scan file, or any CSV grid) (docs/pes.md)");
    pes->add_option("file", o->path, "The scan file (CSV, JSON Lines or HDF5) or CSV grid")
        ->required()
        ->type_name("FILE");
    pes->add_option("--energy", o->energy, "Column of the energy (default: e_deformation, else e_total)")
        ->type_name("NAME");
    pes->add_option("--axes", o->axes,
                    "The grid's axes, 1 to 6 columns (default: the shape parameters that vary)")
        ->type_name("NAME,NAME");
    pes->add_option("--exit", o->exit,
                    "Where the fission path ends: neck (neck radius <= --exit-neck, or the next point along the "
                    "first axis failed) or far-edge (the last value of the first axis) (default: neck when the file "
                    "has r_neck, else far-edge)")
        ->type_name("neck|far-edge");
    pes->add_option("--exit-neck", o->exit_neck, "Neck radius of scission, in R0 (default: 0.3)")->type_name("R");
    pes->add_flag("--action", o->action,
                  "Also the least-action path, from the inertia columns m_<a>_<b> (vorn scan --outputs inertia)");
    pes->add_option("--zero-point", o->zero_point,
                    "E0 of the action above the ground state, in the energy's units (default: 0)")
        ->type_name("E");
    pes->add_option("--min-depth", o->min_depth,
                    "Minima of basins shallower than E merge into their neighbour's (default: 0)")
        ->type_name("E");
    pes->add_option("-f,--format", o->format, "Output on standard output: table or json (default: table)")
        ->type_name("table|json");
    pes->add_option("-o,--output", o->output, "Write the paths as CSV to FILE ('-': standard output, instead of "
                                               "the table)")
        ->type_name("FILE");
    pes->callback([&action, o] { action = [o] { return run_pes(*o); }; });
}

}  // namespace

void register_pes_commands(CLI::App &app, command_action_t &action)
{
    add_pes_command(app, action);
    add_barrier_command(app, action);
}

}  // namespace vorn_tool
