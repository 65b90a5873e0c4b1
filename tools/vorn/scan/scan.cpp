#include "scan/scan.hpp"

#include "scan/lock.hpp"
#include "scan/output.hpp"
#include "plot/scan_map.hpp"
#include "scan/point.hpp"
#include "scan/run.hpp"
#include "common/picture_file.hpp"
#include "common/support.hpp"

#include <unistd.h>

#include <algorithm>
#include <optional>

namespace vorn_tool {

namespace {

// The quantity of the colour map, or a usage error before any work.
const scalar_column_t &plot_column(const scan_definition_t &def, const scan_options_t &options, const shard_t &shard)
{
    if (def.axes.size() != 2 ||
        std::any_of(def.axes.begin(), def.axes.end(), [](const axis_t &a) { return a.values.size() < 2; })) {
        throw usage_error("--plot draws a grid of two parameters: give exactly two --grid ranges of 2 or more points");
    }
    if (shard.count > 1 || options.resume) {
        throw usage_error("--plot needs the whole scan in one run: not with --shard or --resume");
    }
    const std::string name = options.plot_quantity.empty() ? "status" : options.plot_quantity;
    const scalar_column_t *column = find_scalar_column(name);
    if (column == nullptr) {
        throw usage_error("--plot-quantity: unknown quantity '" + name + "' (" + scalar_column_names() + ")");
    }
    const auto selected = scalar_columns(def);
    if (std::find(selected.begin(), selected.end(), column) == selected.end()) {
        throw usage_error("--plot-quantity: " + name + " is not among the --outputs of this scan");
    }
    return *column;
}

}  // namespace

int run_scan(const scan_options_t &options)
{
    const scan_definition_t def = build_scan_definition(options);
    const scan_format_t format = scan_format_of(options.format);
    if (format == scan_format_t::hdf5) {
        if (!hdf5_available()) {
            throw usage_error("--format hdf5: this vorn was built without HDF5 (install libhdf5-dev and rebuild)");
        }
        if (options.output.empty()) {
            throw usage_error("--format hdf5 writes a file: give --output FILE.h5");
        }
    }
    if (options.resume && options.output.empty()) {
        throw usage_error("--resume continues a file: give --output FILE");
    }
    const shard_t shard = parse_shard(options.shard, def.n_points);
    run_settings_t settings;
    settings.threads = parse_threads(options.threads);

    std::optional<scan_map_t> map;
    if (!options.plot.empty()) {
        check_picture_path("--plot", options.plot);
        map.emplace(def, plot_column(def, options, shard));
    } else if (!options.plot_quantity.empty()) {
        throw usage_error("--plot-quantity chooses what --plot draws: give --plot FILE.svg");
    }

    // Before the output is opened: a second run must not even truncate it.
    std::optional<output_lock_t> lock;
    if (!options.output.empty()) {
        lock.emplace(options.output);
    }
    output_plan_t plan = open_scan_output(def, {format, options.output, shard, options.resume});
    // On a terminal only, and not when the rows themselves go to it.
    settings.progress = isatty(STDERR_FILENO) == 1 && !(options.output.empty() && isatty(STDOUT_FILENO) == 1);
    settings.total = shard.points.size();
    settings.already = settings.total;
    for (const auto &range : plan.todo) {
        settings.already -= range.size();
    }
    run_scan_points(def, plan.todo, *plan.sink, settings, [&](const chunk_t &chunk) {
        if (map) {
            map->add(chunk.results);
        }
    });
    plan.sink->finish();
    if (map) {
        write_picture("--plot", options.plot, map->render_svg());
    }
    return exit_ok;
}

}  // namespace vorn_tool
