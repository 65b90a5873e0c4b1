#include "plot/cli.hpp"

#include "common/picture_file.hpp"
#include "common/support.hpp"
#include "plot/colour_map.hpp"
#include "plot/file_map.hpp"
#include "plot/scan_table.hpp"

#include <memory>

namespace vorn_tool {

namespace {

void add_plot_command(CLI::App &app, command_action_t &action)
{
    struct options_t {
        file_map_request_t request;
        std::string output;
    };
    auto options = std::make_shared<options_t>();
    auto *plot = app.add_subcommand("plot", "Colour map of one quantity of a scan file (CSV, JSON Lines or HDF5) "
                                            "over two of its axes, with contour lines (docs/cli.md)");
    plot->add_option("file", options->request.path, "The scan file; - reads CSV or JSON Lines from standard input")->required()->type_name("FILE");
    plot->add_option("-o,--output", options->output,
                     "The picture: .svg, .png or .pdf; - writes SVG to standard output")
        ->required()
        ->type_name("FILE.svg|.png|.pdf");
    plot->add_option("--x", options->request.x,
                     "Column along x: a grid parameter, or any quantity such as a moment (curvilinear map) "
                     "(default: the first grid parameter)")
        ->type_name("NAME");
    plot->add_option("--y", options->request.y, "Column along y (default: the second grid parameter)")
        ->type_name("NAME");
    plot->add_option("--where", options->request.where,
                     "Keep the points where NAME has VALUE; repeat to fix every parameter but two")
        ->allow_extra_args(false)
        ->type_name("NAME=VALUE");
    plot->add_option("--value", options->request.value,
                     "Column drawn (default: e_deformation when the file has it, else status)")
        ->type_name("NAME");
    plot->add_option("--contour-step", options->request.contour_step,
                     "Contour lines at every multiple of STEP; 0 for none (default: 1 for energies in MeV, "
                     "else none)")
        ->type_name("STEP");
    plot->add_option("--colour-range", options->request.colour_range,
                     "Values the colour scale spans, LO:HI (either may be left out); beyond it colours saturate "
                     "(default: all values, for energies the lowest + 30 MeV)")
        ->type_name("LO:HI");
    plot->add_option("--reduce", options->request.reduce,
                     "min: draw, over the map's two parameters, the value minimised over the others (each node "
                     "placed where its least point lies)")
        ->type_name("min");
    plot->add_option("--marks", options->request.marks,
                     "Draw the minima, saddles and paths of a vorn pes --format json analysis over the map")
        ->type_name("PES.json");
    plot->callback([&action, options] {
        action = [options] {
            check_picture_path("--output", options->output);
            if (!is_standard_stream(options->output) && !is_standard_stream(options->request.path) &&
                same_file(options->output, options->request.path)) {
                throw usage_error("--output " + options->output + " is the scan file itself: the picture would "
                                  "overwrite it");
            }
            const scan_table_t table = read_scan_table(options->request.path);
            const map_surface_t surface = build_file_map(table, options->request);
            write_picture("--output", options->output, render_colour_map_svg(surface));
            return exit_ok;
        };
    });
}

}  // namespace

void register_plot_commands(CLI::App &app, command_action_t &action)
{
    add_plot_command(app, action);
}

}  // namespace vorn_tool
