#include "scan/definition.hpp"

#include "common/csv.hpp"
#include "common/numbers.hpp"
#include "common/params.hpp"
#include "common/report.hpp"
#include "common/support.hpp"
#include "scan/point.hpp"

#include "vorn_parameterization.h"

#include <sched.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string_view>
#include <thread>

namespace vorn_tool {

namespace {

// More threads than this is a typing error, not a machine.
constexpr std::int64_t max_threads = 4096;

constexpr std::string_view output_names[] = {"status", "shape", "neck", "observables", "energy", "units", "radius-grid",
                                             "micro", "inertia"};
constexpr std::string_view default_outputs = "status,shape,neck,observables";

std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        fields.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) {
            return fields;
        }
        start = at + 1;
    }
}

// The vector index of a parameter name a scan may use, or a usage error.
std::size_t scan_param_index(const std::string &what, std::string_view name)
{
    const auto index = param_index(name);
    if (!index || *index >= max_scan_params) {
        throw usage_error(what + ": unknown parameter '" + std::string(name) + "' (names are c, a3, a4, ... " +
                          param_name(max_scan_params - 1) + ")");
    }
    return *index;
}

// A finite value: NaN or infinity in a scan is always a mistake in the
// request, never a shape to look at.  It is bounded as every command bounds
// a parameter (common/params.hpp), so that a scan refuses what `vorn shape`
// refuses.
double finite_value(const std::string &what, std::string_view text)
{
    const auto value = parse_double(trim(text));
    if (!value) {
        throw usage_error(what + ": '" + std::string(text) + "' is not a number");
    }
    if (!std::isfinite(*value)) {
        throw usage_error(what + ": '" + std::string(text) + "' is not finite");
    }
    check_bounded_value(what, *value);
    return *value;
}

struct named_text_t {
    std::size_t param;
    std::string_view value;
};

named_text_t split_assignment(const std::string &option, const std::string &text, const char *form)
{
    const auto eq = text.find('=');
    if (eq == std::string::npos) {
        throw usage_error(option + " '" + text + "': expected " + form);
    }
    const std::string_view view(text);
    return {scan_param_index(option + " '" + text + "'", trim(view.substr(0, eq))), view.substr(eq + 1)};
}

axis_t parse_axis(const std::string &text)
{
    const std::string what = "--grid '" + text + "'";
    const auto [param, range] = split_assignment("--grid", text, "NAME=START:STOP:COUNT or NAME=VALUE");
    const auto fields = split(range, ':');
    axis_t axis;
    axis.param = param;
    if (fields.size() == 1) {
        axis.values = {finite_value(what, fields[0])};
        return axis;
    }
    if (fields.size() != 3) {
        throw usage_error(what + ": expected START:STOP:COUNT or a single VALUE");
    }
    const double start = finite_value(what, fields[0]);
    const double stop = finite_value(what, fields[1]);
    const auto count = parse_integer(trim(fields[2]));
    if (!count) {
        throw usage_error(what + ": COUNT '" + std::string(fields[2]) + "' is not an integer");
    }
    if (*count < 1) {
        throw usage_error(what + ": COUNT must be at least 1 (zero points)");
    }
    if (*count > max_count) {
        throw usage_error(what + ": COUNT is above " + std::to_string(max_count));
    }
    if (*count == 1 && start != stop) {
        throw usage_error(what + ": a single point needs START = STOP (or write NAME=VALUE)");
    }
    axis.values = range_values(start, stop, *count);
    // Finite ends can still span more than the doubles do: the step, and so
    // the points, overflow to infinity.
    if (!std::all_of(axis.values.begin(), axis.values.end(), [](double v) { return std::isfinite(v); })) {
        throw usage_error(what + ": the points are not all finite (STOP - START overflows)");
    }
    return axis;
}

// FNV-1a over the bit patterns: identifies long value lists in a short text.
std::uint64_t hash_values(const std::vector<double> &values)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const double v : values) {
        auto bits = std::bit_cast<std::uint64_t>(v);
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= bits & 0xffU;
            hash *= 1099511628211ULL;
            bits >>= 8;
        }
    }
    return hash;
}

// FNV-1a over the texts, each ended by a zero byte.
std::uint64_t hash_texts(const std::vector<std::string> &texts)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const auto &text : texts) {
        for (const char ch : text) {
            hash ^= static_cast<unsigned char>(ch);
            hash *= 1099511628211ULL;
        }
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string read_text_file(const std::string &path)
{
    if (path == "-") {
        std::ostringstream text;
        text << std::cin.rdbuf();
        if (std::cin.bad()) {
            throw io_error("cannot read standard input");
        }
        return text.str();
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw io_error("cannot read " + path + ": it is a directory, not a file of shapes");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw io_error("cannot open " + path + ": " + std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw io_error("cannot read " + path);
    }
    return text.str();
}

// Where a field of the shape file goes: an entry of the parameter vector or
// a column passed through to the output.
struct column_source_t {
    bool is_param = true;
    std::size_t index = 0;  // vector index, or index into extra_columns
};

// Whether `name` could be a parameter's name: c, or a followed by digits.
bool looks_like_parameter(std::string_view name)
{
    return name == "c" || (name.size() > 1 && name[0] == 'a' &&
                           std::all_of(name.begin() + 1, name.end(), [](char ch) { return ch >= '0' && ch <= '9'; }));
}

// A name every format stores as it is: an HDF5 dataset, a JSON key, a CSV
// column.
bool is_plain_name(std::string_view name)
{
    const auto plain = [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
               ch == '-' || ch == '.';
    };
    return !name.empty() && !(name[0] >= '0' && name[0] <= '9') && name[0] != '-' && name[0] != '.' &&
           std::all_of(name.begin(), name.end(), plain);
}

// A passed-through field as every format can store it: JSON and the HDF5
// strings (UTF-8, ended by a zero byte) hold neither malformed UTF-8 nor NUL.
const std::string &passed_text(const std::string &where, const std::string &field)
{
    if (field.find('\0') != std::string::npos || !is_utf8(field)) {
        throw usage_error(where + ": not UTF-8 text (save the file as UTF-8)");
    }
    return field;
}

// The columns a header names: parameters by their names, every other plain
// name a column passed through to the output.
std::vector<column_source_t> read_header(const std::string &where, const std::vector<std::string> &fields,
                                         scan_definition_t &def)
{
    std::vector<column_source_t> columns;
    std::vector<std::string> seen;
    for (const auto &name : fields) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            throw usage_error(where + ": column '" + name + "' named twice");
        }
        seen.push_back(name);
        if (looks_like_parameter(name)) {
            columns.push_back({true, scan_param_index(where, name)});
            continue;
        }
        if (!is_plain_name(name)) {
            throw usage_error(where + ": column name '" + name +
                              "': use letters, digits, _ . - (starting with a letter or _)");
        }
        if (is_output_name(name)) {
            throw usage_error(where + ": column '" + name + "' has the name of an output column of the scan");
        }
        columns.push_back({false, def.extra_columns.size()});
        def.extra_columns.push_back({name, {}, true, {}});
    }
    if (std::none_of(columns.begin(), columns.end(), [](const column_source_t &c) { return c.is_param && c.index == 0; })) {
        throw usage_error(where + ": the header does not name the elongation c");
    }
    return columns;
}

// Shapes from a CSV file, one vector per line.  A first line without a
// number names the columns (c, a3, ... in any order, any subset, and other
// columns passed through to the output); without it every line is c, a3, a4,
// ... in the library's order.  Blank lines and lines starting with '#' are
// skipped.  Every vector gets the length of the longest one, the missing
// entries 0.
void read_shape_file(const std::string &path, scan_definition_t &def)
{
    std::string text = read_text_file(path);
    // Spreadsheets often begin their CSV export with a UTF-8 byte order mark.
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (text.starts_with(byte_order_mark)) {
        text.erase(0, byte_order_mark.size());
    }
    std::vector<column_source_t> columns;  // where each field goes, when a header names them
    bool header_read = false;
    std::vector<std::vector<double>> vectors;
    std::size_t line_number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line = trim(std::string_view(text).substr(start, end - start));
        start = end + 1;
        ++line_number;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::string where = path + ":" + std::to_string(line_number);
        const auto fields = split_csv_line(line, where, csv_blanks_t::trim);
        if (!header_read) {
            header_read = true;
            // A header names every column; a line with numbers is data, and
            // a field of it that does not read is an error of that line.
            const bool names = std::none_of(fields.begin(), fields.end(),
                                            [](const std::string &f) { return parse_double(f).has_value(); });
            if (names) {
                columns = read_header(where, fields, def);
                continue;
            }
        }
        if (!columns.empty() && fields.size() != columns.size()) {
            throw usage_error(where + ": " + std::to_string(fields.size()) + " fields, the header names " +
                              std::to_string(columns.size()));
        }
        if (columns.empty() && fields.size() > max_scan_params) {
            throw usage_error(where + ": more than " + std::to_string(max_scan_params) + " parameters");
        }
        if (vectors.size() >= static_cast<std::size_t>(max_scan_points)) {
            throw usage_error(where + ": more than " + std::to_string(max_scan_points) + " shapes");
        }
        std::vector<double> params;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const column_source_t source = columns.empty() ? column_source_t{true, i} : columns[i];
            if (!source.is_param) {
                def.extra_columns[source.index].texts.push_back(
                    passed_text(where + ": field " + std::to_string(i + 1), fields[i]));
                continue;
            }
            if (params.size() <= source.index) {
                params.resize(source.index + 1, 0.0);
            }
            params[source.index] = finite_value(where + ": field " + std::to_string(i + 1), fields[i]);
        }
        vectors.push_back(std::move(params));
    }
    if (vectors.empty()) {
        throw usage_error(path + ": no shapes (zero points)");
    }
    for (const auto &v : vectors) {
        def.n_params = std::max(def.n_params, v.size());
    }
    def.n_points = static_cast<std::int64_t>(vectors.size());
    def.rows.reserve(vectors.size() * def.n_params);
    for (auto &v : vectors) {
        v.resize(def.n_params, 0.0);
        def.rows.insert(def.rows.end(), v.begin(), v.end());
    }
    for (auto &column : def.extra_columns) {
        column.classify();
    }
}

void read_outputs(const std::vector<std::string> &names, scan_definition_t &def)
{
    std::vector<std::string> list = names;
    if (list.empty()) {
        for (const auto name : split(default_outputs, ',')) {
            list.emplace_back(name);
        }
    }
    for (const auto &name : list) {
        if (std::find(std::begin(output_names), std::end(output_names), name) == std::end(output_names)) {
            std::string known;
            for (const auto n : output_names) {
                known += (known.empty() ? "" : ", ") + std::string(n);
            }
            throw usage_error("--outputs: unknown output '" + name + "' (choose from " + known + ")");
        }
        def.outputs.shape = def.outputs.shape || name == "shape";
        def.outputs.neck = def.outputs.neck || name == "neck";
        def.outputs.observables = def.outputs.observables || name == "observables";
        def.outputs.energy = def.outputs.energy || name == "energy";
        def.outputs.units = def.outputs.units || name == "units";
        def.outputs.radius_grid = def.outputs.radius_grid || name == "radius-grid";
        def.outputs.micro = def.outputs.micro || name == "micro";
        def.outputs.inertia = def.outputs.inertia || name == "inertia";
    }
}

// The nucleus of the energy and units outputs.  Its options need one of those
// outputs, and its mass number Z + N is the one the fragments of the
// observables count, so that no scan holds two different nuclei.
void read_nucleus(const scan_options_t &options, scan_definition_t &def)
{
    const bool given = !options.protons.empty() || !options.neutrons.empty() || !options.model.empty() ||
                       !options.r0.empty();
    if (!def.outputs.nucleus()) {
        if (given) {
            throw usage_error("--protons, --neutrons, --model and --r0 go with the energy: add energy or units to "
                              "--outputs");
        }
        return;
    }
    auto or_default = [](const std::string &text, double value) {
        return text.empty() ? format_roundtrip(value) : std::string(trim(text));
    };
    def.nucleus = to_nucleus(or_default(options.protons, default_protons),
                             or_default(options.neutrons, default_neutrons),
                             options.model.empty() ? std::string("lsd") : std::string(trim(options.model)),
                             std::string(trim(options.r0)));
    if (!options.mass_number.empty() && def.mass_number != def.nucleus.mass_number()) {
        throw usage_error("--mass-number " + format_roundtrip(def.mass_number) + " is not --protons + --neutrons = " +
                          format_roundtrip(def.nucleus.mass_number()) + ": give one nucleus");
    }
    def.mass_number = def.nucleus.mass_number();
}

// The settings of the micro output; they need it.
void read_micro(const scan_options_t &options, scan_definition_t &def)
{
    if (!def.outputs.micro) {
        if (options.micro != micro_texts_t{}) {
            throw usage_error("--shells, --hbar-omega, --smoothing, --order and --smoothing-cut go with the "
                              "micro output: add micro to --outputs");
        }
        return;
    }
    def.micro = to_micro_setup(options.micro, def.nucleus);
}

}  // namespace

std::vector<double> range_values(double start, double stop, std::int64_t count)
{
    std::vector<double> values(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    if (values.empty()) {
        return values;
    }
    values.front() = start;
    if (values.size() > 1) {
        const double step = (stop - start) / static_cast<double>(count - 1);
        for (std::size_t i = 1; i + 1 < values.size(); ++i) {
            values[i] = start + static_cast<double>(i) * step;
        }
        values.back() = stop;
    }
    return values;
}

void scan_definition_t::params_of(std::int64_t index, std::vector<double> &params) const
{
    if (!is_grid()) {
        const auto first = rows.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(index) * n_params);
        params.assign(first, first + static_cast<std::ptrdiff_t>(n_params));
        return;
    }
    params = base;
    // The last axis varies fastest.
    for (std::size_t k = axes.size(); k-- > 0;) {
        const auto n = static_cast<std::int64_t>(axes[k].values.size());
        params[axes[k].param] = axes[k].values[static_cast<std::size_t>(index % n)];
        index /= n;
    }
}

std::string scan_definition_t::description() const
{
    std::string text = "vorn scan; library " VORN_PARAMETERIZATION_VERSION_STRING;
    text += "; parameters " + std::to_string(n_params);
    if (is_grid()) {
        for (const auto &axis : axes) {
            text += "; axis " + param_name(axis.param) + " " + std::to_string(axis.values.size()) + " " +
                    format_roundtrip(axis.values.front()) + " " + format_roundtrip(axis.values.back()) + " " +
                    std::to_string(hash_values(axis.values));
        }
        for (std::size_t i = 0; i < base.size(); ++i) {
            if (std::none_of(axes.begin(), axes.end(), [&](const axis_t &a) { return a.param == i; })) {
                text += "; " + param_name(i) + " " + format_roundtrip(base[i]);
            }
        }
    } else {
        text += "; shapes " + std::to_string(n_points) + " " + std::to_string(hash_values(rows));
        for (const auto &column : extra_columns) {
            text += "; column " + column.name + " " + std::to_string(hash_texts(column.texts));
        }
    }
    text += "; outputs status";
    text += outputs.shape ? ",shape" : "";
    text += outputs.neck ? ",neck" : "";
    text += outputs.observables ? ",observables" : "";
    text += outputs.energy ? ",energy" : "";
    text += outputs.units ? ",units" : "";
    text += outputs.radius_grid ? ",radius-grid" : "";
    text += outputs.micro ? ",micro" : "";
    text += outputs.inertia ? ",inertia" : "";
    text += "; n_rho_grid " + (n_rho_grid_given || !outputs.radius_grid ? std::to_string(n_rho_grid) : "n_grid");
    if (outputs.radius_grid) {
        text += "; n_grid " + std::to_string(n_grid);
    }
    if (outputs.observables) {
        text += "; mass_number " + format_roundtrip(mass_number);
    }
    if (outputs.nucleus()) {
        text += "; protons " + format_roundtrip(nucleus.protons) + "; neutrons " +
                format_roundtrip(nucleus.neutrons) + "; model " + model_name(nucleus.model) + "; r0 " +
                format_roundtrip(nucleus.r0);
    }
    if (outputs.micro) {
        text += micro_description(micro);
    }
    if (fast) {
        text += "; fast";  // other values than the exact path's: never mixed on resume or merge
    }
    return text;
}

scan_definition_t build_scan_definition(const scan_options_t &options)
{
    scan_definition_t def;

    // Shapes.
    if (options.grids.empty() == options.input.empty()) {
        throw usage_error(options.input.empty() ? "nothing to scan: give --grid NAME=START:STOP:COUNT or --input FILE"
                                                : "--grid and --input exclude each other");
    }
    if (!options.input.empty()) {
        if (!options.sets.empty()) {
            throw usage_error("--set goes with --grid; with --input every value comes from the file");
        }
        def.input_path = options.input;
        read_shape_file(options.input, def);
    } else {
        std::vector<bool> named(max_scan_params, false);
        std::vector<std::pair<std::size_t, double>> fixed;
        auto claim = [&](std::size_t param, const std::string &option) {
            if (named[param]) {
                throw usage_error(option + ": parameter " + param_name(param) + " is named twice");
            }
            named[param] = true;
            def.n_params = std::max(def.n_params, param + 1);
        };
        def.n_points = 1;
        for (const auto &text : options.grids) {
            axis_t axis = parse_axis(text);
            claim(axis.param, "--grid '" + text + "'");
            const auto n = static_cast<std::int64_t>(axis.values.size());
            if (def.n_points > max_scan_points / n) {
                throw usage_error("--grid: more than " + std::to_string(max_scan_points) + " points in all");
            }
            def.n_points *= n;
            def.axes.push_back(std::move(axis));
        }
        for (const auto &text : options.sets) {
            const auto [param, value] = split_assignment("--set", text, "NAME=VALUE");
            claim(param, "--set '" + text + "'");
            fixed.emplace_back(param, finite_value("--set '" + text + "'", value));
        }
        if (!named[0]) {
            throw usage_error("the elongation c is not given (--grid c=... or --set c=...)");
        }
        def.base.assign(def.n_params, 0.0);
        for (const auto &[param, value] : fixed) {
            def.base[param] = value;
        }
    }

    // Outputs and their options.
    read_outputs(options.outputs, def);
    if (!options.n_grid.empty()) {
        if (!def.outputs.radius_grid) {
            throw usage_error("--n-grid sets the radius grid: add radius-grid to --outputs");
        }
        def.n_grid = to_count("--n-grid", options.n_grid);
    }
    if (!options.n_rho_grid.empty()) {
        def.n_rho_grid = to_count("--n-rho-grid", options.n_rho_grid);
        def.n_rho_grid_given = true;
    } else if (def.outputs.radius_grid) {
        // As the radius grid's C entry does: as many z points as angles.
        def.n_rho_grid = def.n_grid;
    }
    def.fast = options.fast;
    if (!options.mass_number.empty()) {
        if (!def.outputs.observables) {
            throw usage_error("--mass-number goes with the observables: add observables to --outputs");
        }
        def.mass_number = to_mass_number("--mass-number", std::string(trim(options.mass_number)));
    }
    read_nucleus(options, def);
    read_micro(options, def);
    return def;
}

void extra_column_t::classify()
{
    numeric = std::all_of(texts.begin(), texts.end(),
                          [](const std::string &t) { return t.empty() || parse_double(t).has_value(); });
    values.clear();
    if (numeric) {
        for (const auto &t : texts) {
            values.push_back(t.empty() ? std::numeric_limits<double>::quiet_NaN() : *parse_double(t));
        }
    }
}

std::string describe_difference(const std::string &found, const std::string &wanted)
{
    const auto items = [](const std::string &text) {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t at = text.find("; "); ; at = text.find("; ", start)) {
            out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos) {
                return out;
            }
            start = at + 2;
        }
    };
    const auto a = items(found);
    const auto b = items(wanted);
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x = i < a.size() ? a[i] : "(nothing)";
        const std::string y = i < b.size() ? b[i] : "(nothing)";
        if (x != y) {
            return "it has '" + one_line(x) + "' where this run has '" + one_line(y) + "'";
        }
    }
    return "its definition line differs";
}

shard_t parse_shard(const std::string &text, std::int64_t n_points)
{
    shard_t shard;
    if (!text.empty()) {
        const auto slash = text.find('/');
        const auto k = parse_integer(std::string_view(text).substr(0, slash));
        const auto n = slash == std::string::npos ? std::nullopt : parse_integer(std::string_view(text).substr(slash + 1));
        if (!k || !n || *n < 1 || *n > max_shards || *k < 1 || *k > *n) {
            throw usage_error("--shard '" + text + "': expected K/N with 1 <= K <= N <= " + std::to_string(max_shards));
        }
        shard.number = *k;
        shard.count = *n;
    }
    // n_points <= 1e12 and count <= 1e6 keep the products below 2^63.
    shard.points = {(shard.number - 1) * n_points / shard.count, shard.number * n_points / shard.count};
    return shard;
}

int parse_threads(const std::string &text)
{
    if (!text.empty()) {
        return static_cast<int>(to_integer("--threads", text, 1, max_threads));
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
    return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

}  // namespace vorn_tool
