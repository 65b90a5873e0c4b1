// The options every single-shape subcommand shares (parameter vector, output
// format and file) and the one way they end: the report written in the chosen
// format and the library status turned into the exit code.  Each command
// family registers its subcommands on the application through a function of
// this signature, so that main only assembles the families.
#ifndef VORN_TOOL_COMMON_OPTIONS_HPP
#define VORN_TOOL_COMMON_OPTIONS_HPP

#include "common/report.hpp"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace vorn_tool {

// What the parsed command line runs: set by the callback of the subcommand
// named, called by main once parsing has succeeded.  Returns the exit code;
// throws usage_error or io_error.
using command_action_t = std::function<int()>;

// Built-in shape used when none is given: elongated (c = 2.2), mass-asymmetric
// (a3 = 0.1) and necked in (a4 = 0.35), a typical shape on the way to
// fission.  It passes validation and the star-convexity search at 181 angles
// with a wide margin (best measure about -0.45 against the -0.01 needed), and
// its neck radius is about 0.72 of its largest radius.
inline constexpr double default_shape[] = {2.2, 0.1, 0.35};

// Options every single-shape subcommand shares.
struct common_t {
    std::vector<std::string> params;
    std::string format = "table";
    std::string output;
};

// Adds the shape parameters, --format and --output to `sub`; `common` must
// outlive the parse.
void add_common(CLI::App &sub, common_t &common);

// The parameter vector given on the command line (to_param_vector: at most
// 100 finite, bounded entries), or the built-in shape when none is given; a
// usage_error names the entry that does not read.
std::vector<double> to_shape(const std::vector<std::string> &texts);

// Writes `text` to `output` as write_file does; empty is standard output, as "-".
void emit(const std::string &output, const std::string &text);

// Writes the report and turns the library status into the exit code.  A
// failed call still yields its JSON document (status, message, zeroed
// outputs); the table and CSV forms carry results only.
int finish(const report_t &report, const common_t &common);

}  // namespace vorn_tool

#endif  // VORN_TOOL_COMMON_OPTIONS_HPP
