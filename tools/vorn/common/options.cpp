#include "common/options.hpp"

#include "common/params.hpp"
#include "common/support.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <optional>
#include <variant>

namespace vorn_tool {

namespace {

format_t format_of(const std::string &name)
{
    return name == "csv" ? format_t::csv : name == "json" ? format_t::json : format_t::table;
}

bool all_finite(const std::vector<double> &values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The name of the first non-finite result, or nothing.
std::optional<std::string> first_non_finite(const report_t &report)
{
    for (const auto &field : report.results) {
        const auto *d = std::get_if<double>(&field.value);
        if (d != nullptr && !std::isfinite(*d)) {
            return field.name;
        }
    }
    for (const auto &column : report.columns) {
        if (!all_finite(column.values)) {
            return column.name;
        }
    }
    return std::nullopt;
}

}  // namespace

void add_common(CLI::App &sub, common_t &common)
{
    sub.add_option("params", common.params,
                   "Shape parameters in the library's order: c a3 a4 ... (default: the built-in shape)")
        ->type_name("NUMBER");
    sub.add_option("-f,--format", common.format, "Output format")
        ->check(CLI::IsMember({"table", "csv", "json"}))
        ->capture_default_str();
    sub.add_option("-o,--output", common.output, "Write the result to FILE instead of standard output (- is standard output)")
        ->type_name("FILE");
}

std::vector<double> to_shape(const std::vector<std::string> &texts)
{
    if (texts.empty()) {
        return {std::begin(default_shape), std::end(default_shape)};
    }
    return to_param_vector(texts);
}

void emit(const std::string &output, const std::string &text)
{
    write_file(output.empty() ? standard_stream : output, text);
}

int finish(const report_t &report, const common_t &common)
{
    // The parameter bound keeps every result finite; should a vector get
    // through that the library cannot evaluate, it is refused rather than
    // reported as a success.
    if (report.status == 0) {
        if (const auto name = first_non_finite(report)) {
            throw usage_error("this shape gives a non-finite " + *name + ": its parameters are beyond what the "
                              "library evaluates");
        }
    }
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

}  // namespace vorn_tool
