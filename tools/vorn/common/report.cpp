#include "common/report.hpp"

#include "common/numbers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vorn_tool {

namespace {

// Significant digits shown to people; csv and json always round-trip.
constexpr int table_digits = 10;

template <class... Ts>
struct overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

std::string table_text(const value_t &value)
{
    return std::visit(
        overloaded{
            [](absent_t) -> std::string { return "(default)"; },
            [](bool b) -> std::string { return b ? "true" : "false"; },
            [](std::int64_t i) { return std::to_string(i); },
            [](double d) { return format_short(d, table_digits); },
            [](const std::string &s) { return s; },
            [](const std::vector<double> &v) {
                std::string out;
                for (const double d : v) {
                    if (!out.empty()) {
                        out += ' ';
                    }
                    out += format_short(d, table_digits);
                }
                return out;
            },
        },
        value);
}

std::string csv_text(const value_t &value)
{
    return std::visit(overloaded{
                          [](absent_t) -> std::string { return ""; },
                          [](bool b) -> std::string { return b ? "1" : "0"; },
                          [](std::int64_t i) { return std::to_string(i); },
                          [](double d) { return format_roundtrip(d); },
                          [](const std::string &s) { return s; },
                          [](const std::vector<double> &) -> std::string { return ""; },
                      },
                      value);
}

void append_json_array(std::string &out, const std::vector<double> &values)
{
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        out += (i == 0 ? "" : ", ") + json_number(values[i]);
    }
    out += ']';
}

void append_json_value(std::string &out, const value_t &value)
{
    std::visit(overloaded{
                   [&](absent_t) { out += "null"; },
                   [&](bool b) { out += b ? "true" : "false"; },
                   [&](std::int64_t i) { out += std::to_string(i); },
                   [&](double d) { out += json_number(d); },
                   [&](const std::string &s) { append_json_string(out, s); },
                   [&](const std::vector<double> &v) { append_json_array(out, v); },
               },
               value);
}

// The separator, then the quoted name and a colon: the start of one member.
void append_json_key(std::string &out, std::string_view separator, const std::string &name)
{
    out += separator;
    append_json_string(out, name);
    out += ": ";
}

void append_json_fields(std::string &out, std::string_view separator,
                        const std::vector<field_t> &fields)
{
    for (const auto &field : fields) {
        append_json_key(out, separator, field.name);
        append_json_value(out, field.value);
    }
}

std::string pad_left(const std::string &text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string pad_right(const std::string &text, std::size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::size_t row_count(const report_t &report)
{
    std::size_t rows = 0;
    for (const auto &column : report.columns) {
        rows = std::max(rows, column.values.size());
    }
    return rows;
}

}  // namespace

void append_json_string(std::string &out, const std::string &text)
{
    out += '"';
    for (const char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out += escaped;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

std::string json_number(double d)
{
    return std::isfinite(d) ? format_roundtrip(d) : "null";
}

std::string csv_field(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out = "\"";
    for (const char ch : text) {
        out += ch;
        if (ch == '"') {
            out += '"';
        }
    }
    out += '"';
    return out;
}

std::string param_name(std::size_t index)
{
    // Entry 0 is the elongation; entry k >= 1 is the coefficient a_(k+2).
    if (index == 0) {
        return "c";
    }
    std::string name = "a";
    name += std::to_string(index + 2);
    return name;
}

std::optional<std::size_t> param_index(std::string_view name)
{
    if (name == "c") {
        return 0;
    }
    // a_k for k >= 3; a bound of 9 digits keeps the arithmetic far from overflow.
    constexpr std::size_t max_digits = 9;
    if (name.size() < 2 || name.size() > 1 + max_digits || name[0] != 'a' || name[1] == '0') {
        return std::nullopt;
    }
    std::size_t k = 0;
    for (const char ch : name.substr(1)) {
        if (ch < '0' || ch > '9') {
            return std::nullopt;
        }
        k = 10 * k + static_cast<std::size_t>(ch - '0');
    }
    if (k < 3) {
        return std::nullopt;
    }
    return k - 2;
}

std::string write_table(const report_t &report)
{
    std::string out = "vorn " + report.command;
    for (std::size_t i = 0; i < report.params.size(); ++i) {
        out += "   " + param_name(i) + " = " + format_short(report.params[i], table_digits);
    }
    out += '\n';

    std::vector<const field_t *> lines;
    for (const auto &field : report.inputs) {
        lines.push_back(&field);
    }
    for (const auto &field : report.results) {
        lines.push_back(&field);
    }
    std::size_t name_width = 0;
    for (const auto *field : lines) {
        name_width = std::max(name_width, field->name.size());
    }
    for (const auto *field : lines) {
        out += pad_right(field->name, name_width);
        out += "   ";
        out += table_text(field->value);
        out += '\n';
    }
    if (report.status != 0) {
        out += pad_right("status", name_width) + "   " + std::to_string(report.status) + '\n';
        out += pad_right("message", name_width) + "   " + report.message + '\n';
    }

    if (report.columns.empty()) {
        return out;
    }
    const std::size_t rows = row_count(report);
    std::vector<std::vector<std::string>> cells(report.columns.size());
    std::vector<std::size_t> widths(report.columns.size());
    for (std::size_t j = 0; j < report.columns.size(); ++j) {
        const auto &column = report.columns[j];
        widths[j] = column.name.size();
        for (const double d : column.values) {
            cells[j].push_back(format_short(d, table_digits));
            widths[j] = std::max(widths[j], cells[j].back().size());
        }
    }
    out += '\n';
    for (std::size_t j = 0; j < report.columns.size(); ++j) {
        out += (j == 0 ? "" : "  ") + pad_left(report.columns[j].name, widths[j]);
    }
    out += '\n';
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < report.columns.size(); ++j) {
            const std::string cell = i < cells[j].size() ? cells[j][i] : "";
            out += (j == 0 ? "" : "  ") + pad_left(cell, widths[j]);
        }
        out += '\n';
    }
    return out;
}

std::string write_csv(const report_t &report)
{
    std::string header;
    for (const auto &column : report.columns) {
        header += (header.empty() ? "" : ",") + column.name;
    }
    for (const auto &field : report.results) {
        header += (header.empty() ? "" : ",") + field.name;
    }
    std::string scalars;
    for (const auto &field : report.results) {
        scalars += ',';
        scalars += csv_text(field.value);
    }

    std::string out = header + '\n';
    if (report.columns.empty()) {
        out += (scalars.empty() ? scalars : scalars.substr(1)) + '\n';
        return out;
    }
    const std::size_t rows = row_count(report);
    for (std::size_t i = 0; i < rows; ++i) {
        std::string line;
        for (std::size_t j = 0; j < report.columns.size(); ++j) {
            const auto &values = report.columns[j].values;
            if (j != 0) {
                line += ',';
            }
            if (i < values.size()) {
                line += format_roundtrip(values[i]);
            }
        }
        out += line + scalars + '\n';
    }
    return out;
}

std::string write_json(const report_t &report)
{
    std::string out = "{\n  \"command\": ";
    append_json_string(out, report.command);
    out += ",\n  \"inputs\": {\"params\": ";
    append_json_array(out, report.params);
    append_json_fields(out, ", ", report.inputs);
    out += "},\n  \"status\": " + std::to_string(report.status) + ",\n  \"message\": ";
    append_json_string(out, report.message);
    append_json_fields(out, ",\n  ", report.results);
    for (const auto &column : report.columns) {
        append_json_key(out, ",\n  ", column.name);
        append_json_array(out, column.values);
    }
    out += "\n}\n";
    return out;
}

std::string write_report(const report_t &report, format_t format)
{
    switch (format) {
    case format_t::csv: return write_csv(report);
    case format_t::json: return write_json(report);
    case format_t::table: break;
    }
    return write_table(report);
}

}  // namespace vorn_tool
