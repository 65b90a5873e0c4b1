// Where the points of a scan go: CSV or JSON Lines text, or an HDF5 file laid
// out on the grid axes.  Opening an output also decides, for --resume, which
// points it already holds, so that only the others are computed.
#ifndef VORN_TOOL_SCAN_OUTPUT_HPP
#define VORN_TOOL_SCAN_OUTPUT_HPP

#include "scan/definition.hpp"
#include "scan/point.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace vorn_tool {

enum class scan_format_t { csv, jsonl, hdf5 };

scan_format_t scan_format_of(const std::string &name);

// Consecutive points of the work, in scan order, and their text when the
// output is text.
struct chunk_t {
    std::vector<point_result_t> results;
    std::string text;
};

class scan_sink_t {
public:
    virtual ~scan_sink_t() = default;
    // Fills chunk.text for text outputs.  Called by the worker threads, on
    // distinct chunks at once: it reads only the sink's immutable settings.
    virtual void render(chunk_t &chunk) const = 0;
    // Stores a rendered chunk; called in scan order from one thread.
    virtual void write(const chunk_t &chunk) = 0;
    // Stores whatever is pending and closes the output.
    virtual void finish() = 0;
};

// What scan_sink_t::render does for `format`, for a process that computes
// points without holding the output (an MPI rank other than the writer).
void render_chunk(const scan_definition_t &def, scan_format_t format, chunk_t &chunk);

// The first line of a text output: the definition of its scan (as
// scan_definition_t::description) and its shard "K/N".
std::string definition_line(const std::string &description, const std::string &shard, scan_format_t format);

// The description and the shard of a definition line (with its newline), or
// nullopt for a line definition_line does not write.
std::optional<std::pair<std::string, std::string>> parse_definition_line(const std::string &line, scan_format_t format);

// Rows of a text file compared with what the scan computes for their points
// (--resume, vorn merge): the first, the last and others spread evenly.  The
// definition line proves the file this scan's; these catch a file damaged
// since, or written by another build of the library.
inline constexpr std::int64_t verified_lines = 16;

// The rows [0, rows) of that sample, increasing.
std::vector<std::int64_t> verified_rows(std::int64_t rows);

struct output_plan_t {
    std::unique_ptr<scan_sink_t> sink;
    std::vector<index_range_t> todo;  // the points still to compute, in order
};

struct output_request_t {
    scan_format_t format = scan_format_t::csv;
    std::string path;  // empty: standard output (text only)
    shard_t shard;
    bool resume = false;
    std::string shown;  // the name messages give the file when not `path` (a merge builds FILE under another)
};

// Opens the output and lists the work.  Throws usage_error when --resume
// meets an output of another scan, io_error when the file cannot be used.
output_plan_t open_scan_output(const scan_definition_t &def, const output_request_t &request);

// Whether this build writes HDF5.
bool hdf5_available();

// HDF5 output; defined only in builds with HDF5.
output_plan_t open_hdf5_output(const scan_definition_t &def, const output_request_t &request);

}  // namespace vorn_tool

#endif  // VORN_TOOL_SCAN_OUTPUT_HPP
