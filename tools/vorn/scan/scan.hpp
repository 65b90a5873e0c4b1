// `vorn scan`: many shapes in one run, computed on all cores, written in
// order as CSV, JSON Lines or HDF5, resumable and splittable into shards.
#ifndef VORN_TOOL_SCAN_HPP
#define VORN_TOOL_SCAN_HPP

#include "plot/scan_map.hpp"
#include "scan/definition.hpp"
#include "scan/lock.hpp"
#include "scan/output.hpp"

#include <optional>
#include <string>

namespace vorn_tool {

// A scan ready to compute: checked, its output open (and, for --resume, its
// remaining points known).  Not movable: the output refers to `def`.
// How long a rank of an MPI job that holds work may send nothing before rank
// 0 ends the job (a stopped process, a lost node): far longer than any chunk
// takes, short enough that a stalled job does not hold its nodes for hours.
inline constexpr double default_rank_timeout = 300.0;
inline constexpr double max_rank_timeout = 7 * 24 * 3600.0;

struct prepared_scan_t {
    prepared_scan_t() = default;
    prepared_scan_t(const prepared_scan_t &) = delete;
    prepared_scan_t &operator=(const prepared_scan_t &) = delete;

    scan_definition_t def;
    scan_format_t format = scan_format_t::csv;
    shard_t shard;
    int threads = 1;
    std::optional<output_lock_t> lock;  // held until the output is closed
    output_plan_t plan;
    std::optional<scan_map_t> map;  // the colour map of --plot
    std::string plot_path;
    bool progress = false;  // whether a progress line suits standard error
    double rank_timeout = default_rank_timeout;  // seconds, under MPI
};

// Checks the whole request and opens its output; throws usage_error or
// io_error before any point is computed.
void prepare_scan(const scan_options_t &options, prepared_scan_t &scan);

// Closes the output after the last point and writes the colour map.
void finish_scan(prepared_scan_t &scan);

// Checks the whole request, then runs it.  Returns the exit code; throws
// usage_error or io_error.
int run_scan(const scan_options_t &options);

}  // namespace vorn_tool

#endif  // VORN_TOOL_SCAN_HPP
