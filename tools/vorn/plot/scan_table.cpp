#include "plot/scan_table.hpp"

#include "common/csv.hpp"
#include "common/numbers.hpp"
#include "common/support.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

namespace vorn_tool {

namespace {

constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// The comment line of a text output that holds its scan's definition.
constexpr std::string_view definition_mark = "# vorn scan";

bool is_comment_or_blank(std::string_view line)
{
    const auto first = line.find_first_not_of(" \t\r");
    return first == std::string_view::npos || line[first] == '#';
}

// Columns by name in the order first met; `numeric` turns false for a column
// with a field that is not a number (the message), which is then dropped.
class table_builder_t {
public:
    std::size_t column(const std::string &name)
    {
        const auto [it, added] = index_.try_emplace(name, columns_.size());
        if (added) {
            columns_.push_back({name, std::vector<double>(rows_, no_value), {}, {}});
            numeric_.push_back(true);
        }
        return it->second;
    }

    void new_row(std::int64_t line)
    {
        ++rows_;
        lines_.push_back(line);
        for (auto &c : columns_) {
            c.values.push_back(no_value);
        }
    }

    void set(std::size_t column, double value) { columns_[column].values.back() = value; }
    void not_numeric(std::size_t column, const std::string &field)
    {
        if (numeric_[column]) {
            numeric_[column] = false;
            unreadable_[columns_[column].name] = "line " + std::to_string(lines_.back()) + ": '" + field + "'";
        }
    }

    scan_table_t finish(const std::string &path)
    {
        scan_table_t table;
        table.rows = rows_;
        table.source = path;
        table.lines = std::move(lines_);
        table.unreadable = std::move(unreadable_);
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (numeric_[i]) {
                table.columns.push_back(std::move(columns_[i]));
            }
        }
        if (table.rows == 0 || table.columns.empty()) {
            throw usage_error(path + " holds no scan points");
        }
        return table;
    }

private:
    std::map<std::string, std::size_t> index_;
    std::vector<table_column_t> columns_;
    std::vector<bool> numeric_;
    std::vector<std::int64_t> lines_;
    std::map<std::string, std::string> unreadable_;
    std::size_t rows_ = 0;
};

std::ifstream open_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw io_error("cannot open " + path + ": " + std::strerror(errno));
    }
    return in;
}

scan_table_t read_csv(std::istream &in, const std::string &path)
{
    table_builder_t builder;
    std::vector<std::size_t> columns;
    bool header = true;
    std::int64_t number = 0;
    std::string definition;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (is_comment_or_blank(line)) {
            if (definition.empty() && line.rfind(definition_mark, 0) == 0) {
                definition = line.substr(2);
            }
            continue;
        }
        // A scan killed while writing leaves at most one partial line, at the end.
        const bool last = in.peek() == std::char_traits<char>::eof();
        std::vector<std::string> fields;
        try {
            fields = split_csv_line(without_line_end(line), path + ": line " + std::to_string(number));
        } catch (const usage_error &) {
            if (last && !header) {
                break;
            }
            throw;
        }
        if (header) {
            for (const auto &name : fields) {
                columns.push_back(builder.column(name));
            }
            header = false;
            continue;
        }
        if (fields.size() != columns.size()) {
            if (last) {
                break;
            }
            throw usage_error(path + ": line " + std::to_string(number) + " has " + std::to_string(fields.size()) +
                              " fields, the header " + std::to_string(columns.size()));
        }
        builder.new_row(number);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].empty()) {
                continue;
            }
            if (const auto value = parse_double(fields[i])) {
                builder.set(columns[i], *value);
            } else {
                builder.not_numeric(columns[i], fields[i]);
            }
        }
    }
    if (in.bad()) {
        throw io_error("cannot read " + path);
    }
    scan_table_t table = builder.finish(path);
    table.definition = definition;
    return table;
}

scan_table_t read_jsonl(std::istream &in, const std::string &path)
{
    table_builder_t builder;
    std::string definition;
    std::int64_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (is_comment_or_blank(line)) {
            continue;
        }
        // Ordered: the columns keep the file's order (parameters first, c before a3).
        nlohmann::ordered_json object = nlohmann::ordered_json::parse(line, nullptr, false);
        if (object.is_discarded() || !object.is_object()) {
            if (in.peek() == std::char_traits<char>::eof()) {
                break;  // the partial last line of a killed scan
            }
            throw usage_error(path + ": line " + std::to_string(number) + " is not a JSON object");
        }
        // The first line of a vorn scan names the scan, not a point.
        if (const auto scan = object.find("scan"); scan != object.end() && scan->is_string()) {
            definition = scan->get<std::string>();
            continue;
        }
        builder.new_row(number);
        for (const auto &[name, value] : object.items()) {
            const std::size_t column = builder.column(name);
            if (value.is_number()) {
                builder.set(column, value.get<double>());
            } else if (value.is_boolean()) {
                builder.set(column, value.get<bool>() ? 1.0 : 0.0);
            } else if (!value.is_null()) {
                builder.not_numeric(column, value.dump());  // text and arrays (the radius grid) are not drawn
            }
        }
    }
    if (in.bad()) {
        throw io_error("cannot read " + path);
    }
    scan_table_t table = builder.finish(path);
    table.definition = definition;
    return table;
}

enum class file_kind_t { hdf5, jsonl, csv };

// The format of the text or file `in` holds, read from its start; leaves `in`
// at its start again.
file_kind_t kind_of_content(std::istream &in)
{
    std::string head(8, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    file_kind_t kind = file_kind_t::csv;
    if (in.gcount() == 8 && head == std::string("\x89HDF\r\n\x1a\n", 8)) {
        kind = file_kind_t::hdf5;
    } else {
        in.clear();
        in.seekg(0);
        for (std::string line; std::getline(in, line);) {
            if (!is_comment_or_blank(line)) {
                kind = line[line.find_first_not_of(" \t")] == '{' ? file_kind_t::jsonl : file_kind_t::csv;
                break;
            }
        }
    }
    in.clear();
    in.seekg(0);
    return kind;
}

scan_table_t read_text_table(std::istream &in, file_kind_t kind, const std::string &name)
{
    return kind == file_kind_t::jsonl ? read_jsonl(in, name) : read_csv(in, name);
}

// Standard input is read whole first: its format is told from its first
// lines, and a pipe cannot be rewound.
scan_table_t read_standard_input()
{
    const std::string name = "standard input";
    std::ostringstream text;
    text << std::cin.rdbuf();
    if (std::cin.bad()) {
        throw io_error("cannot read " + name);
    }
    std::istringstream in(text.str());
    const file_kind_t kind = kind_of_content(in);
    if (kind == file_kind_t::hdf5) {
        throw usage_error(name + " holds an HDF5 file, which is read from a file only: give its name");
    }
    return read_text_table(in, kind, name);
}

}  // namespace

const table_column_t *scan_table_t::find(const std::string &name) const
{
    for (const auto &c : columns) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

std::string scan_table_t::place_of(std::size_t row) const
{
    return row < lines.size() ? source + ": line " + std::to_string(lines[row])
                              : source + ": point " + std::to_string(row);
}

std::string scan_table_t::names() const
{
    std::string out;
    for (const auto &c : columns) {
        out += (out.empty() ? "" : ", ") + c.name;
    }
    return out;
}

scan_table_t read_scan_table(const std::string &path)
{
    return read_scan_table(path, {});
}

scan_table_t read_scan_table(const std::string &path, const std::vector<std::string> &wanted)
{
    if (is_standard_stream(path)) {
        return read_standard_input();
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw usage_error(path + " is a directory, not a scan file");
    }
    std::ifstream in = open_text(path);
    const file_kind_t kind = kind_of_content(in);
    if (kind == file_kind_t::hdf5) {
        in.close();
        return read_hdf5_scan_table(path, wanted);
    }
    return read_text_table(in, kind, path);
}

#ifndef VORN_TOOL_WITH_HDF5
scan_table_t read_hdf5_scan_table(const std::string &path, const std::vector<std::string> & /*wanted*/)
{
    throw usage_error(path + " is an HDF5 file: this vorn was built without HDF5 (install libhdf5-dev and rebuild)");
}
#endif

}  // namespace vorn_tool
