// The result of one vorn command, independent of how it is shown: the inputs
// the library was called with, its status and message, scalar results and
// equally long result columns.  One writer per output format.
#ifndef VORN_TOOL_COMMON_REPORT_HPP
#define VORN_TOOL_COMMON_REPORT_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorn_tool {

// An absent optional input (for example a core-only grid size not given).
struct absent_t {};

using value_t = std::variant<absent_t, bool, std::int64_t, double, std::string, std::vector<double>>;

struct field_t {
    std::string name;
    value_t value;
};

struct column_t {
    std::string name;
    std::vector<double> values;
};

struct report_t {
    std::string command;
    std::vector<double> params;       // shape the command ran on
    std::vector<field_t> inputs;      // further inputs, in the order of the command line
    int status = 0;                   // library status, 0 on success
    std::string message;              // library message, empty on success
    std::vector<field_t> results;     // scalar outputs
    std::vector<column_t> columns;    // array outputs, all of one length
};

enum class format_t { table, csv, json };

// Aligned text for people: inputs and scalars as name/value lines, then the
// columns with a header.  Numbers carry 10 significant digits.
std::string write_table(const report_t &report);

// One header line and one line per row, round-trip doubles.  With columns the
// scalar results are repeated on every row; without columns there is one row.
// Inputs, status and message are not part of the CSV.
std::string write_csv(const report_t &report);

// One JSON object: command, inputs (params included), status, message and
// every result and column by name.  Non-finite doubles become null.
std::string write_json(const report_t &report);

std::string write_report(const report_t &report, format_t format);

// A JSON string literal of `text`, quotes included, appended to `out`.
void append_json_string(std::string &out, const std::string &text);

// A JSON number; JSON has no NaN or infinity, and null keeps the document
// valid for every parser.
std::string json_number(double d);

// A CSV field, quoted (doubled inner quotes) when it holds a comma, a quote or
// a line break.
std::string csv_field(std::string_view text);

// Names of the shape parameters in the library's order: c, a3, a4, ...
std::string param_name(std::size_t index);

// The inverse of param_name: the index of "c", "a3", "a4", ... (no leading
// zeros; a2 is derived, never named), or nothing for any other text.
std::optional<std::size_t> param_index(std::string_view name);

}  // namespace vorn_tool

#endif  // VORN_TOOL_COMMON_REPORT_HPP
