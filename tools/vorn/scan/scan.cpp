#include "scan/scan.hpp"

#include "common/numbers.hpp"
#include "scan/memory.hpp"
#include "scan/output.hpp"
#include "plot/scan_map.hpp"
#include "scan/point.hpp"
#include "scan/mpi_scan.hpp"
#include "scan/run.hpp"
#include "common/picture_file.hpp"
#include "common/support.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <algorithm>
#include <optional>

namespace vorn_tool {

namespace {

// A column of the selected outputs named by `option`, or a usage error.
const scalar_column_t *selected_column(const scan_definition_t &def, const std::string &option,
                                       const std::string &name)
{
    const scalar_column_t *column = find_scalar_column(name);
    if (column == nullptr) {
        throw usage_error(option + ": unknown quantity '" + name + "' (" + scalar_column_names() + ")");
    }
    const auto selected = scalar_columns(def);
    if (std::find(selected.begin(), selected.end(), column) == selected.end()) {
        throw usage_error(option + ": " + name + " is not among the --outputs of this scan");
    }
    return column;
}

// What the colour map draws, or a usage error before any work: the quantity
// and, when --plot-x or --plot-y name one, the quantities along the axes.
scan_map_t make_scan_map(const scan_definition_t &def, const scan_options_t &options, const shard_t &shard)
{
    if (def.axes.size() != 2 ||
        std::any_of(def.axes.begin(), def.axes.end(), [](const axis_t &a) { return a.values.size() < 2; })) {
        throw usage_error("--plot draws a grid of two parameters: give exactly two --grid ranges of 2 or more points");
    }
    if (shard.count > 1 || options.resume) {
        throw usage_error("--plot needs the whole scan in one run: not with --shard or --resume");
    }
    // A potential-energy surface when the scan computes the energy, else
    // where the shapes are valid.
    const auto selected = scalar_columns(def);
    const scalar_column_t *energy = find_scalar_column("e_deformation");
    const bool has_energy = energy != nullptr && std::find(selected.begin(), selected.end(), energy) != selected.end();
    const std::string name = !options.plot_quantity.empty() ? options.plot_quantity
                             : has_energy                    ? "e_deformation"
                                                             : "status";
    const scalar_column_t *x = options.plot_x.empty() ? nullptr : selected_column(def, "--plot-x", options.plot_x);
    const scalar_column_t *y = options.plot_y.empty() ? nullptr : selected_column(def, "--plot-y", options.plot_y);
    return {def, *selected_column(def, "--plot-quantity", name), x, y};
}

// Throws io_error unless `path` can be written as a file: its directory
// exists and is writable, and it is no directory itself.  Checked before any
// work, so that a typing error does not surface after hours of computing.
void check_writable(const std::string &what, const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        throw io_error(what + ": " + path + " is a directory");
    }
    const fs::path parent = fs::path(path).parent_path();
    const std::string directory = parent.empty() ? std::string(".") : parent.string();
    if (!fs::is_directory(directory, ec)) {
        throw io_error(what + ": cannot write " + path + ": the directory " + directory + " does not exist");
    }
    const bool exists = fs::exists(path, ec);
    if (::access(exists ? path.c_str() : directory.c_str(), W_OK) != 0) {
        throw io_error(what + ": cannot write " + path + ": " + std::strerror(errno));
    }
}

// The files of the request, checked before the input is read or anything is
// written.
void check_paths(const scan_options_t &options)
{
    const std::string &output = options.output;
    if (!options.input.empty() && options.input != "-" && !output.empty() && same_file(options.input, output)) {
        throw usage_error("--input and --output are the same file " + output + ": the scan would overwrite its shapes");
    }
    if (!output.empty()) {
        check_writable("--output", output);
    }
    if (is_standard_stream(options.plot)) {
        if (output.empty()) {
            throw usage_error("--plot - and the rows would both go to standard output: give --output FILE");
        }
    } else if (!options.plot.empty()) {
        if (!output.empty() && (options.plot == output || same_file(options.plot, output))) {
            throw usage_error("--plot and --output are the same file " + output);
        }
        if (!options.input.empty() && options.input != "-" && same_file(options.plot, options.input)) {
            throw usage_error("--plot and --input are the same file " + options.input + ": the picture would overwrite its shapes");
        }
        check_writable("--plot", options.plot);
    }
}

}  // namespace

void prepare_scan(const scan_options_t &given, prepared_scan_t &scan)
{
    // "-" is standard output, as no option at all.
    scan_options_t options = given;
    if (options.output == "-") {
        if (options.resume) {
            throw usage_error("--resume continues a file: not with --output - (standard output)");
        }
        options.output.clear();
    }
    check_paths(options);
    scan.def = build_scan_definition(options);
    const scan_definition_t &def = scan.def;
    scan.format = scan_format_of(options.format);
    if (scan.format == scan_format_t::hdf5) {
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
    scan.shard = parse_shard(options.shard, def.n_points);
    if (!options.rank_timeout.empty()) {
        const auto seconds = parse_double(options.rank_timeout);
        if (!seconds || !(*seconds > 0.0 && *seconds <= max_rank_timeout)) {
            throw usage_error("--rank-timeout " + options.rank_timeout + ": give seconds, more than 0 and at most " +
                              format_roundtrip(max_rank_timeout));
        }
        scan.rank_timeout = *seconds;
    }
    scan.threads = parse_threads(options.threads);
    scan.threads = fit_threads_to_memory(def, scan.threads, !options.plot.empty(), available_memory());

    if (!options.plot.empty()) {
        check_picture_path("--plot", options.plot);
        scan.map.emplace(make_scan_map(def, options, scan.shard));
        scan.plot_path = options.plot;
    } else if (!options.plot_quantity.empty() || !options.plot_x.empty() || !options.plot_y.empty()) {
        throw usage_error("--plot-quantity, --plot-x and --plot-y choose what --plot draws: give --plot FILE.svg");
    }

    // Before the output is opened: a second run must not even truncate it.
    if (!options.output.empty()) {
        scan.lock.emplace(options.output);
    }
    scan.plan = open_scan_output(def, {scan.format, options.output, scan.shard, options.resume, {}});
    // On a terminal only, and not when the rows themselves go to it.
    scan.progress = isatty(STDERR_FILENO) == 1 && !(options.output.empty() && isatty(STDOUT_FILENO) == 1);
}

void finish_scan(prepared_scan_t &scan)
{
    scan.plan.sink->finish();
    if (scan.map) {
        write_picture("--plot", scan.plot_path, scan.map->render_svg());
    }
}

int run_scan(const scan_options_t &options)
{
    if (const auto code = run_scan_as_mpi_rank(options)) {
        return *code;
    }
    prepared_scan_t scan;
    prepare_scan(options, scan);
    run_settings_t settings;
    settings.threads = scan.threads;
    settings.progress = scan.progress;
    settings.total = scan.shard.points.size();
    settings.already = settings.total;
    for (const auto &range : scan.plan.todo) {
        settings.already -= range.size();
    }
    run_scan_points(scan.def, scan.plan.todo, *scan.plan.sink, settings, [&](const chunk_t &chunk) {
        if (scan.map) {
            scan.map->add(chunk.results);
        }
    });
    finish_scan(scan);
    return exit_ok;
}

}  // namespace vorn_tool
