// vorn: command-line front end of libvorn_parameterization.
//
//   vorn [SUBCOMMAND] [c a3 a4 ...] [options]
//   vorn scan --grid NAME=START:STOP:COUNT ... [options]
//
// Without a subcommand the radius grid is computed; without a shape the
// built-in default shape is used.  Exit codes: 0 success, 1 a file could not
// be read or written, 2 usage error, 10 + s a library status s != 0.
#include "commands.hpp"
#include "numbers.hpp"
#include "plot.hpp"
#include "report.hpp"
#include "scan.hpp"
#include "support.hpp"

#include "vorn_parameterization.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace vorn_tool;

std::vector<double> to_shape(const std::vector<std::string> &texts)
{
    if (texts.empty()) {
        return {std::begin(default_shape), std::end(default_shape)};
    }
    std::vector<double> params;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        params.push_back(to_double("parameter " + param_name(i), texts[i]));
    }
    return params;
}

void emit(const std::string &output, const std::string &text)
{
    if (output.empty()) {
        std::cout << text << std::flush;
        if (!std::cout) {
            throw io_error("cannot write to standard output");
        }
    } else {
        write_file(output, text);
    }
}

// Options every subcommand shares.
struct common_t {
    std::vector<std::string> params;
    std::string format = "table";
    std::string output;
};

void add_common(CLI::App &sub, common_t &common)
{
    sub.add_option("params", common.params,
                   "Shape parameters in the library's order: c a3 a4 ... (default: the built-in shape)")
        ->type_name("NUMBER");
    sub.add_option("-f,--format", common.format, "Output format")
        ->check(CLI::IsMember({"table", "csv", "json"}))
        ->capture_default_str();
    sub.add_option("-o,--output", common.output, "Write the result to FILE instead of standard output")
        ->type_name("FILE");
}

format_t format_of(const std::string &name)
{
    return name == "csv" ? format_t::csv : name == "json" ? format_t::json : format_t::table;
}

// Writes the report and turns the library status into the exit code.  A
// failed call still yields its JSON document (status, message, zeroed
// outputs); the table and CSV forms carry results only.
int finish(const report_t &report, const common_t &common)
{
    const format_t format = format_of(common.format);
    if (report.status != 0) {
        std::cerr << "vorn: " << one_line(report.message) << " (library status " << report.status << ")\n";
        if (format == format_t::json) {
            emit(common.output, write_json(report));
        }
        return exit_status_base + report.status;
    }
    emit(common.output, write_report(report, format));
    return exit_ok;
}

// Options of a subcommand that analyses one shape on --n-rho-grid z points.
struct shape_analysis_options_t {
    common_t common;
    std::string n_rho = std::to_string(default_n_rho_grid);
};

using shape_analysis_t = report_t (*)(std::span<const double> params, std::int32_t n_rho_grid);

// Adds such a subcommand; when it is named, `action` runs `analyse` on the
// parsed options and writes its report.  `options` must outlive the parse.
void add_shape_analysis_command(CLI::App &app, std::function<int()> &action, shape_analysis_options_t &options,
                                const std::string &name, const std::string &description,
                                shape_analysis_t analyse)
{
    auto *sub = app.add_subcommand(name, description);
    add_common(*sub, options.common);
    sub->add_option("--n-rho-grid", options.n_rho, "Number of z points of the shape analysis")
        ->capture_default_str()
        ->type_name("N");
    sub->callback([&action, &options, analyse] {
        action = [&options, analyse] {
            return finish(analyse(to_shape(options.common.params), to_count("--n-rho-grid", options.n_rho)),
                          options.common);
        };
    });
}

int run(std::vector<std::string> args)
{
    CLI::App app{"vorn: axially symmetric nuclear shapes of libvorn_parameterization.\n"
                 "A shape is its parameter vector c a3 a4 ... (lengths in units of R0, angles in radians).\n"
                 "Without a subcommand, radius-grid runs; without a shape, the built-in default shape is used.",
                 "vorn"};
    app.set_version_flag("--version", std::string("vorn ") + VORN_PARAMETERIZATION_VERSION_STRING);
    app.require_subcommand(1);
    app.footer("Exit codes: 0 success; 1 a file could not be read or written; 2 usage error; 10 + s a\n"
               "library status s: 11 invalid rho(z) grid, 12 not star-convex, 13 invalid parameters,\n"
               "14 beak singularity, 15 count below its minimum.  Details: docs/cli.md, docs/scan.md.");

    std::function<int()> action;

    // radius-grid
    common_t grid_common;
    std::string grid_n = std::to_string(default_n_grid);
    std::string grid_n_rho;
    std::string grid_plot;
    auto *grid = app.add_subcommand("radius-grid", "R(theta) on a uniform angle grid from 0 to pi, "
                                                   "for the star-convex placement of the shape");
    add_common(*grid, grid_common);
    grid->add_option("-n,--n-grid", grid_n, "Number of angles")->capture_default_str()->type_name("N");
    grid->add_option("--n-rho-grid", grid_n_rho,
                     "Number of z points of the shape analysis (C++ core; raised to at least 100; "
                     "default: n-grid)")
        ->type_name("N");
    grid->add_option("--plot", grid_plot, "Also draw the shape and R(theta) into FILE as SVG")
        ->type_name("FILE.svg");
    grid->callback([&] {
        action = [&] {
            const auto params = to_shape(grid_common.params);
            const auto n_grid = to_count("--n-grid", grid_n);
            const auto n_rho = to_optional_count("--n-rho-grid", grid_n_rho);
            const report_t report = run_radius_grid(params, n_grid, n_rho);
            const int code = finish(report, grid_common);
            if (code == exit_ok && !grid_plot.empty()) {
                const auto data = collect_plot_data(report);
                if (!data) {
                    throw io_error("the profile of this shape could not be sampled for the plot");
                }
                write_file(grid_plot, render_shape_svg(*data));
            }
            return code;
        };
    });

    // shape
    shape_analysis_options_t shape_options;
    add_shape_analysis_command(app, action, shape_options, "shape",
                               "Validate the shape and find the total shift that makes it "
                               "star-convex, with both tip distances",
                               run_shape);

    // profile
    common_t profile_common;
    std::string profile_n = std::to_string(default_n_z);
    auto *profile = app.add_subcommand("profile", "rho(z) and drho/dz from tip to tip, centre of mass at z = 0");
    add_common(*profile, profile_common);
    profile->add_option("--n-z", profile_n, "Number of z points")->capture_default_str()->type_name("N");
    profile->callback([&] {
        action = [&] {
            return finish(run_profile(to_shape(profile_common.params), to_count("--n-z", profile_n)),
                          profile_common);
        };
    });

    // radius
    common_t radius_common;
    std::vector<std::string> radius_thetas;
    std::string radius_shift = "0";
    auto *radius = app.add_subcommand("radius", "R(theta) and dR/dtheta at given angles, profile centre at "
                                                "z = z-shift");
    add_common(*radius, radius_common);
    radius->add_option("-t,--theta", radius_thetas, "Polar angle(s) in radians; repeat or separate by commas")
        ->required()
        ->allow_extra_args(false)
        ->delimiter(',')
        ->type_name("THETA");
    radius->add_option("--z-shift", radius_shift, "Position of the profile centre u = 0 on the z axis")
        ->capture_default_str()
        ->type_name("Z");
    radius->callback([&] {
        action = [&] {
            const auto params = to_shape(radius_common.params);
            std::vector<double> thetas;
            for (const auto &text : radius_thetas) {
                thetas.push_back(to_double("--theta", text));
            }
            if (thetas.size() > static_cast<std::size_t>(max_count)) {
                throw usage_error("--theta: more than " + std::to_string(max_count) + " angles");
            }
            return finish(run_radius(params, thetas, to_double("--z-shift", radius_shift)), radius_common);
        };
    });

    // neck
    common_t neck_common;
    std::string neck_n_rho;
    auto *neck = app.add_subcommand("neck", "Neck between the two highest bulges (centre of mass at z = 0)");
    add_common(*neck, neck_common);
    neck->add_option("--n-rho-grid", neck_n_rho,
                     "Number of z points (C++ core; raised to at least 101; default: 1001)")
        ->type_name("N");
    neck->callback([&] {
        action = [&] {
            const auto params = to_shape(neck_common.params);
            return finish(run_neck(params, to_optional_count("--n-rho-grid", neck_n_rho)), neck_common);
        };
    });

    // coefficients
    common_t coefficients_common;
    auto *coefficients = app.add_subcommand("coefficients", "Volume-conserving a2 and the centre-of-mass "
                                                            "shift z_shift");
    add_common(*coefficients, coefficients_common);
    coefficients->callback([&] {
        action = [&] { return finish(run_coefficients(to_shape(coefficients_common.params)), coefficients_common); };
    });

    // observables
    common_t observables_common;
    std::string observables_mass = format_roundtrip(default_mass_number);
    auto *observables = app.add_subcommand("observables", "Volume, centre of mass, multipole moments Q1..Q6 and "
                                                          "the split into two fragments at the neck");
    add_common(*observables, observables_common);
    observables->add_option("--mass-number", observables_mass, "Mass number A of the nucleus the fragments share")
        ->capture_default_str()
        ->type_name("A");
    observables->callback([&] {
        action = [&] {
            const auto params = to_shape(observables_common.params);
            return finish(run_observables(params, to_mass_number("--mass-number", observables_mass)),
                          observables_common);
        };
    });

    // optimum
    shape_analysis_options_t optimum_options;
    add_shape_analysis_command(app, action, optimum_options, "optimum",
                               "Shift closest to star-convexity and its measure, without "
                               "acceptance rules (C++ core)",
                               run_optimum);

    // scan
    scan_options_t scan_options;
    auto *scan = app.add_subcommand("scan", "Many shapes in one run: a grid over parameters or the rows of a CSV "
                                            "file, on all cores, as CSV, JSON Lines or HDF5 (docs/scan.md)");
    scan->add_option("--grid", scan_options.grids,
                     "Axis of the grid: NAME=START:STOP:COUNT (inclusive, COUNT points) or NAME=VALUE; "
                     "repeat for more axes, the first varies slowest. Names: c, a3, a4, ... a51")
        ->allow_extra_args(false)
        ->type_name("NAME=RANGE");
    scan->add_option("--set", scan_options.sets, "Fixed parameter NAME=VALUE; unnamed parameters are 0")
        ->allow_extra_args(false)
        ->type_name("NAME=VALUE");
    scan->add_option("--input", scan_options.input,
                     "Shapes from a CSV file, one vector per line (c,a3,a4,... or a header naming the columns)")
        ->type_name("FILE.csv");
    scan->add_option("--outputs", scan_options.outputs,
                     "Outputs per shape: status, shape, neck, observables, radius-grid "
                     "(default: status,shape,neck,observables)")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->type_name("LIST");
    scan->add_option("--n-grid", scan_options.n_grid, "Angles of the radius grid (181)")->type_name("N");
    scan->add_option("--n-rho-grid", scan_options.n_rho_grid,
                     "z points of the shape analysis (181, or as the radius grid does: n-grid)")
        ->type_name("N");
    scan->add_option("--mass-number", scan_options.mass_number, "Mass number A of the fragment split (236)")
        ->type_name("A");
    scan->add_option("-f,--format", scan_options.format, "Output format")
        ->check(CLI::IsMember({"csv", "jsonl", "hdf5"}))
        ->capture_default_str();
    scan->add_option("-o,--output", scan_options.output, "Write to FILE instead of standard output")
        ->type_name("FILE");
    scan->add_option("--threads", scan_options.threads, "Worker threads (default: every CPU available)")
        ->type_name("N");
    scan->add_option("--shard", scan_options.shard, "Compute only the K-th of N contiguous blocks of the points")
        ->type_name("K/N");
    scan->add_flag("--resume", scan_options.resume,
                   "Continue the output FILE: keep the points it holds, compute the rest");
    scan->add_option("--plot", scan_options.plot, "Colour map of a two-parameter grid scan as SVG")
        ->type_name("FILE.svg");
    scan->add_option("--plot-quantity", scan_options.plot_quantity,
                     "Output drawn by --plot (default: status)")
        ->type_name("NAME");
    scan->callback([&] { action = [&] { return run_scan(scan_options); }; });

    // No subcommand named: the radius grid, the tool's main job.
    bool names_subcommand = !args.empty() && (args[0] == "-h" || args[0] == "--help" || args[0] == "--version");
    for (const auto *sub : app.get_subcommands({})) {
        names_subcommand = names_subcommand || (!args.empty() && sub->check_name(args[0]));
    }
    if (!names_subcommand) {
        args.insert(args.begin(), "radius-grid");
    }

    // CLI11 reads "-.5" as the short option "-." but "-0.5" as a number.
    for (auto &arg : args) {
        if (arg.size() > 2 && arg[0] == '-' && arg[1] == '.' && arg[2] >= '0' && arg[2] <= '9') {
            arg.insert(1, "0");
        }
    }

    try {
        std::reverse(args.begin(), args.end());  // CLI11 consumes the vector from its back
        app.parse(args);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        std::cerr << "vorn: " << one_line(e.what()) << " (try vorn --help)\n";
        return exit_usage;
    }
    if (!action) {
        std::cerr << "vorn: no subcommand (try vorn --help)\n";
        return exit_usage;
    }
    try {
        return action();
    } catch (const usage_error &e) {
        std::cerr << "vorn: " << one_line(e.what()) << " (try vorn --help)\n";
        return exit_usage;
    } catch (const io_error &e) {
        std::cerr << "vorn: " << one_line(e.what()) << '\n';
        return exit_io;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception &e) {
        std::cerr << "vorn: " << one_line(e.what()) << '\n';
        return exit_io;
    }
}
