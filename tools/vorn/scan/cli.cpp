#include "scan/cli.hpp"

#include "scan/definition.hpp"
#include "scan/merge.hpp"
#include "scan/scan.hpp"

#include <memory>

namespace vorn_tool {

void add_scan_options(CLI::App *scan, scan_options_t *options)
{
    scan->add_option("--grid", options->grids,
                     "Axis of the grid: NAME=START:STOP:COUNT (inclusive, COUNT points) or NAME=VALUE; "
                     "repeat for more axes, the first varies slowest. Names: c, a3, a4, ... a51")
        ->allow_extra_args(false)
        ->type_name("NAME=RANGE");
    scan->add_option("--set", options->sets, "Fixed parameter NAME=VALUE; unnamed parameters are 0")
        ->allow_extra_args(false)
        ->type_name("NAME=VALUE");
    scan->add_option("--input", options->input,
                     "Shapes from a CSV file ('-': standard input), one vector per line (c,a3,a4,... or a header "
                     "naming the columns; other named columns are passed through)")
        ->type_name("FILE.csv");
    scan->add_option("--outputs", options->outputs,
                     "Outputs per shape: status, shape, neck, observables, energy, units, radius-grid, micro "
                     "(default: status,shape,neck,observables)")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->type_name("LIST");
    scan->add_option("--n-grid", options->n_grid, "Angles of the radius grid (181)")->type_name("N");
    scan->add_option("--n-rho-grid", options->n_rho_grid,
                     "z points of the shape analysis (181, or as the radius grid does: n-grid)")
        ->type_name("N");
    scan->add_option("--mass-number", options->mass_number, "Mass number A of the fragment split (236)")
        ->type_name("A");
    scan->add_flag("--fast", options->fast,
                   "Status, shape and radius grid on the library's opt-in fast path: same statuses, "
                   "placements to the bit, radii within 1e-13 relative (docs/fast_path.md)");
    scan->add_option("--protons", options->protons, "Proton number Z of the energy and units outputs (92)")
        ->type_name("Z");
    scan->add_option("--neutrons", options->neutrons, "Neutron number N of the energy and units outputs (144)")
        ->type_name("N");
    scan->add_option("--model", options->model,
                     "Liquid drop of the energy: lsd (Pomorski & Dudek 2003, default) or ms (Myers & Swiatecki 1967)")
        ->type_name("lsd|ms");
    scan->add_option("--r0", options->r0, "Radius constant r0 in fm of the energy and units (default: the model's)")
        ->type_name("FM");
    add_micro_options(*scan, options->micro);
    scan->add_option("-f,--format", options->format, "Output format")
        ->check(CLI::IsMember({"csv", "jsonl", "hdf5"}))
        ->capture_default_str();
    scan->add_option("-o,--output", options->output,
                     "Write to FILE instead of standard output ('-'), locked against a second scan for the run")
        ->type_name("FILE");
    scan->add_option("--threads", options->threads, "Worker threads (default: every CPU available)")
        ->type_name("N");
    scan->add_option("--shard", options->shard, "Compute only the K-th of N contiguous blocks of the points")
        ->type_name("K/N");
    scan->add_flag("--resume", options->resume,
                   "Continue the output FILE: keep the points it holds, compute the rest");
    scan->add_option("--rank-timeout", options->rank_timeout,
                     "MPI: end the job when a rank holding work is silent this long (seconds, 300)")
        ->type_name("SECONDS");
    scan->add_option("--plot", options->plot, "Colour map of a two-parameter grid scan: .svg, .png or .pdf (- is SVG on standard output)")
        ->type_name("FILE.svg|.png|.pdf");
    scan->add_option("--plot-quantity", options->plot_quantity,
                     "Output drawn by --plot (default: e_deformation when computed, else status)")
        ->type_name("NAME");
    scan->add_option("--plot-x", options->plot_x,
                     "Output along x of --plot instead of the first grid parameter (a moment, Q20 in barn): "
                     "the map becomes curvilinear")
        ->type_name("NAME");
    scan->add_option("--plot-y", options->plot_y, "Output along y of --plot instead of the second grid parameter")
        ->type_name("NAME");
}

namespace {

void add_scan_command(CLI::App &app, command_action_t &action)
{
    auto options = std::make_shared<scan_options_t>();
    auto *scan = app.add_subcommand("scan", "Many shapes in one run: a grid over parameters or the rows of a CSV "
                                            "file, on all cores, as CSV, JSON Lines or HDF5 (docs/scan.md)");
    add_scan_options(scan, options.get());
    scan->callback([&action, options] { action = [options] { return run_scan(*options); }; });
}

void add_merge_command(CLI::App &app, command_action_t &action)
{
    auto options = std::make_shared<merge_options_t>();
    auto *merge = app.add_subcommand("merge", "The outputs of the shards of one scan (--shard K/N; CSV, JSON Lines or "
                                              "HDF5) as the one file of the unsharded scan (docs/scan.md)");
    merge->add_option("shards", options->inputs, "Shard outputs of one scan, in any order")
        ->required()
        ->type_name("FILE");
    merge->add_option("-o,--output", options->output, "The merged file (written whole or not at all); - for standard output (text)")
        ->required()
        ->type_name("FILE");
    merge->callback([&action, options] { action = [options] { return run_merge(*options); }; });
}

}  // namespace

void register_scan_commands(CLI::App &app, command_action_t &action)
{
    add_scan_command(app, action);
    add_merge_command(app, action);
}

}  // namespace vorn_tool
