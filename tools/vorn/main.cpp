// vorn: command-line front end of libvorn_parameterization.
//
//   vorn [SUBCOMMAND] [c a3 a4 ...] [options]
//   vorn scan --grid NAME=START:STOP:COUNT ... [options]
//
// Without a subcommand the radius grid is computed; without a shape the
// built-in default shape is used.  Exit codes: 0 success, 1 a file could not
// be read or written, 2 usage error, 10 + s a library status s != 0.
//
// Each command family (shape/, plot/, scan/, pes/, micro/) registers its own subcommands;
// this file assembles them, parses, runs the one named and maps failures to
// exit codes.
#include "common/numbers.hpp"
#include "common/options.hpp"
#include "common/support.hpp"
#include "pes/cli.hpp"
#include "micro/levels.hpp"
#include "plot/cli.hpp"
#include "scan/cli.hpp"
#include "shape/cli.hpp"

#include "vorn_parameterization.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace vorn_tool;

// What --version prints: the tool's own version (the tree it was built from)
// and the version of the library it loaded, which differ when the library
// found at run time is another build.
std::string version_text()
{
    int major = 0;
    int minor = 0;
    int patch = 0;
    vorn_library_version(&major, &minor, &patch);
    return std::string("vorn ") + VORN_PARAMETERIZATION_VERSION_STRING + "\nlibvorn_parameterization " +
           std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + " (loaded)";
}

// A first argument that is a word but neither a subcommand nor a number
// ("nan" and "inf" are numbers: they start the default command's shape) is a
// mistyped command, not a shape.
bool looks_like_command(const std::string &arg)
{
    const bool word = !arg.empty() && ((arg[0] >= 'a' && arg[0] <= 'z') || (arg[0] >= 'A' && arg[0] <= 'Z'));
    return word && !parse_double(arg);
}

int run(std::vector<std::string> args)
{
    CLI::App app{"vorn: axially symmetric nuclear shapes of libvorn_parameterization.\n"
                 "A shape is its parameter vector c a3 a4 ... (lengths in units of R0, angles in radians).\n"
                 "Without a subcommand, radius-grid runs; without a shape, the built-in default shape is used.",
                 "vorn"};
    app.set_version_flag("--version", version_text(), "Print the versions of vorn and of the library it loaded");
    app.require_subcommand(1);
    app.footer("Exit codes: 0 success; 1 a file could not be read or written; 2 usage error; 10 + s a\n"
               "library status s: 11 invalid rho(z) grid, 12 not star-convex, 13 invalid parameters,\n"
               "14 beak singularity, 15 count below its minimum, 16 out of memory.  Details: docs/cli.md,\n"
               "docs/scan.md.");

    command_action_t action;
    register_shape_commands(app, action);
    register_plot_commands(app, action);
    register_scan_commands(app, action);
    register_pes_commands(app, action);
    register_micro_commands(app, action);

    // No subcommand named: the radius grid, the tool's main job.
    bool names_subcommand = !args.empty() && (args[0] == "-h" || args[0] == "--help" || args[0] == "--version");
    for (const auto *sub : app.get_subcommands({})) {
        names_subcommand = names_subcommand || (!args.empty() && sub->check_name(args[0]));
    }
    if (!names_subcommand && !args.empty() && looks_like_command(args[0])) {
        std::cerr << "vorn: unknown command '" << args[0] << "' (try vorn --help)\n";
        return exit_usage;
    }
    if (!names_subcommand) {
        args.insert(args.begin(), default_subcommand);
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
