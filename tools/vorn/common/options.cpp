#include "common/options.hpp"

#include "common/support.hpp"

#include <iostream>
#include <iterator>

namespace vorn_tool {

namespace {

format_t format_of(const std::string &name)
{
    return name == "csv" ? format_t::csv : name == "json" ? format_t::json : format_t::table;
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
    sub.add_option("-o,--output", common.output, "Write the result to FILE instead of standard output")
        ->type_name("FILE");
}

std::vector<double> to_shape(const std::vector<std::string> &texts)
{
    if (texts.empty()) {
        return {std::begin(default_shape), std::end(default_shape)};
    }
    std::vector<double> params;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        params.push_back(to_double("parameter " + param_name(i), texts[i]));
    }
    return params;
}

void emit(const std::string &output, const std::string &text)
{
    if (output.empty()) {
        std::cout << text << std::flush;
        if (!std::cout) {
            throw io_error("cannot write to standard output");
        }
    } else {
        write_file(output, text);
    }
}

int finish(const report_t &report, const common_t &common)
{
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
