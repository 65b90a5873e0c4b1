#include "plot/file_map.hpp"

#include "common/numbers.hpp"
#include "common/report.hpp"
#include "common/support.hpp"
#include "plot/marks.hpp"
#include "plot/quantities.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace vorn_tool {

namespace {

// Two values of a column are one grid value, or match --where, when they
// agree to this relative tolerance: written and read back as text, or as
// start + i * step, the same value may differ in its last bits.
constexpr double match_tolerance = 1e-9;

// A map's grid: at most this many nodes, and at least one point of the file
// per min_grid_fill nodes (a scan stopped early still draws).
constexpr std::size_t max_map_nodes = 16'000'000;
constexpr std::size_t min_grid_fill = 100;

// Values listed in a message before "...".
constexpr std::size_t listed_values = 8;

bool same_value(double a, double b)
{
    return std::abs(a - b) <= match_tolerance * std::max({1.0, std::abs(a), std::abs(b)});
}

const table_column_t &column_named(const scan_table_t &table, const std::string &name, const std::string &what)
{
    const table_column_t *column = table.find(name);
    if (const auto bad = table.unreadable.find(name); column == nullptr && bad != table.unreadable.end()) {
        throw usage_error(what + ": the column '" + name + "' of " + table.source + " does not read as numbers (" +
                          bad->second + ")");
    }
    if (column == nullptr) {
        throw usage_error(what + ": the file has no numeric column '" + name + "' (it has " + table.names() + ")");
    }
    return *column;
}

// The finite values of `column` on `rows`, sorted, equal ones merged.
std::vector<double> distinct_values(const table_column_t &column, const std::vector<std::size_t> &rows)
{
    std::vector<double> values;
    for (const std::size_t r : rows) {
        if (std::isfinite(column.values[r])) {
            values.push_back(column.values[r]);
        }
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end(), same_value), values.end());
    return values;
}

std::string list_values(const std::vector<double> &values)
{
    std::string out;
    for (std::size_t i = 0; i < values.size() && i < listed_values; ++i) {
        out += (i == 0 ? "" : ", ") + format_short(values[i], 8);
    }
    return values.size() > listed_values ? out + ", ..." : out;
}

// The rows every --where NAME=VALUE keeps.
std::vector<std::size_t> selected_rows(const scan_table_t &table, const std::vector<std::string> &wheres)
{
    std::vector<std::size_t> rows(table.rows);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rows[r] = r;
    }
    for (const auto &where : wheres) {
        const auto eq = where.find('=');
        if (eq == std::string::npos || eq == 0) {
            throw usage_error("--where " + where + ": give NAME=VALUE, for example a3=0.05");
        }
        const std::string name = where.substr(0, eq);
        const table_column_t &column = column_named(table, name, "--where " + where);
        const double value = to_double("--where " + where, where.substr(eq + 1));
        std::vector<std::size_t> kept;
        for (const std::size_t r : rows) {
            if (same_value(column.values[r], value)) {
                kept.push_back(r);
            }
        }
        if (kept.empty()) {
            throw usage_error("--where " + where + ": no point has " + name + " = " + format_short(value, 8) + " (" +
                              name + " takes " + list_values(distinct_values(column, rows)) + ")");
        }
        rows = std::move(kept);
    }
    return rows;
}

struct grid_axes_t {
    const table_column_t *first = nullptr;   // index i, drawn along x when rectilinear
    const table_column_t *second = nullptr;  // index j
    std::vector<double> first_values;
    std::vector<double> second_values;
};

std::string ambiguity(const std::vector<std::pair<const table_column_t *, std::size_t>> &varying)
{
    std::string text;
    for (const auto &[column, n] : varying) {
        text += (text.empty() ? "" : ", ") + column->name + " (" + std::to_string(n) + " values)";
    }
    return text.empty() ? "none" : text;
}

// The two parameters the points form a grid over: the two that vary, or the
// --x and --y parameters when both are; every other one must be fixed.
grid_axes_t choose_axes(const scan_table_t &table, const std::vector<std::size_t> &rows, const std::string &x,
                        const std::string &y, bool reduce)
{
    std::vector<std::pair<const table_column_t *, std::size_t>> varying;
    for (const auto &column : table.columns) {
        if (param_index(column.name)) {
            const std::size_t n = distinct_values(column, rows).size();
            if (n > 1) {
                varying.emplace_back(&column, n);
            }
        }
    }
    auto is_varying = [&](const std::string &name) {
        return std::any_of(varying.begin(), varying.end(), [&](const auto &v) { return v.first->name == name; });
    };
    std::vector<const table_column_t *> chosen;
    for (const std::string *name : {&x, &y}) {
        if (!name->empty() && is_varying(*name)) {
            chosen.push_back(table.find(*name));
        }
    }
    if (chosen.size() == 2 && chosen[0] == chosen[1]) {
        throw usage_error("--x and --y name the same column " + x);
    }
    std::vector<std::pair<const table_column_t *, std::size_t>> others;
    for (const auto &v : varying) {
        if (std::find(chosen.begin(), chosen.end(), v.first) == chosen.end()) {
            others.push_back(v);
        }
    }
    // The varying parameters not named take the free places, in file order.
    while (chosen.size() < 2 && !others.empty()) {
        // With only --y a grid parameter, the free one goes first (along x).
        const bool y_taken = chosen.size() == 1 && chosen[0]->name == y;
        chosen.insert(y_taken ? chosen.begin() : chosen.end(), others.front().first);
        others.erase(others.begin());
    }
    if (!others.empty() && !reduce) {
        throw usage_error("ambiguous: the points vary in " + ambiguity(varying) + "; the map is over " +
                          chosen[0]->name + " and " + chosen[1]->name + ", so fix " + ambiguity(others) +
                          " with --where NAME=VALUE");
    }
    if (chosen.size() < 2) {
        throw usage_error((varying.empty() ? "no shape parameter varies"
                                           : "the points vary in " + ambiguity(varying) + " only") +
                          ": a map needs a grid over two parameters");
    }
    grid_axes_t axes{chosen[0], chosen[1], distinct_values(*chosen[0], rows), distinct_values(*chosen[1], rows)};
    return axes;
}

std::size_t grid_index(const std::vector<double> &values, double v)
{
    const auto it = std::lower_bound(values.begin(), values.end(), v,
                                     [](double a, double b) { return a < b && !same_value(a, b); });
    return static_cast<std::size_t>(it - values.begin());
}

double contour_step_of(const file_map_request_t &request, const quantity_label_t &quantity)
{
    if (request.contour_step.empty()) {
        return default_contour_step(quantity);
    }
    const double step = to_double("--contour-step", request.contour_step);
    if (!std::isfinite(step) || step < 0.0) {
        throw usage_error("--contour-step: " + request.contour_step + " is not a finite step >= 0");
    }
    return step;
}

// --colour-range LO:HI into the surface; an empty side keeps the default.
void apply_colour_range(const std::string &text, map_surface_t &s)
{
    if (text.empty()) {
        return;
    }
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        throw usage_error("--colour-range " + text + ": give LO:HI (either may be left out: 0:20, :20)");
    }
    // An empty side is NaN, "the default"; a side given must be finite (nan
    // would read as left out).
    auto bound = [&](const std::string &part) {
        if (part.empty()) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        const double value = to_double("--colour-range", part);
        if (!std::isfinite(value)) {
            throw usage_error("--colour-range " + text + ": give finite LO < HI");
        }
        return value;
    };
    s.colour_lo = bound(text.substr(0, colon));
    s.colour_hi = bound(text.substr(colon + 1));
    if (std::isfinite(s.colour_lo) && std::isfinite(s.colour_hi) && !(s.colour_hi > s.colour_lo)) {
        throw usage_error("--colour-range " + text + ": give finite LO < HI");
    }
}

// The parameters that keep one value on the points drawn, for the subtitle.
std::string fixed_parameters(const scan_table_t &table, const std::vector<std::size_t> &rows)
{
    std::string fixed;
    std::size_t listed = 0;
    for (const auto &column : table.columns) {
        if (!param_index(column.name)) {
            continue;
        }
        const auto values = distinct_values(column, rows);
        if (values.size() == 1 && listed++ < listed_values) {
            fixed += (fixed.empty() ? "" : ",  ") + column.name + " = " + format_short(values[0], 6);
        }
    }
    return listed > listed_values ? fixed + ", ..." : fixed;
}

// The column drawn: --value, else the deformation energy when the file has
// it, else the status.  An energy column that does not read as numbers is
// named in the refusal rather than passed over for the status.
std::string value_column_name(const scan_table_t &table, const file_map_request_t &request)
{
    constexpr const char *energy = "e_deformation";
    if (!request.value.empty()) {
        return request.value;
    }
    if (table.find(energy) != nullptr || table.unreadable.count(energy) != 0) {
        return energy;
    }
    return "status";
}

// Status codes and flags are drawn as categories of integers: a value that is
// none (2.5, 1e10) comes from a damaged or foreign file and is refused where
// it stands rather than counted as some other code.
void check_category_values(const scan_table_t &table, const table_column_t &column,
                           const std::vector<std::size_t> &rows)
{
    constexpr auto lowest = static_cast<double>(std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<double>(std::numeric_limits<int>::max());
    for (const std::size_t r : rows) {
        const double v = column.values[r];
        if (std::isnan(v)) {
            continue;  // no value: drawn as such
        }
        if (!(v >= lowest && v <= highest && std::trunc(v) == v)) {
            throw usage_error(table.place_of(r) + ": " + column.name + " " + format_roundtrip(v) +
                              " is not an integer code");
        }
    }
}

}  // namespace

map_surface_t build_file_map(const scan_table_t &table, const file_map_request_t &request)
{
    const std::vector<std::size_t> rows = selected_rows(table, request.where);
    if (!request.reduce.empty() && request.reduce != "min") {
        throw usage_error("--reduce " + request.reduce + ": give min (the value minimised over the other parameters)");
    }
    const bool reduce = request.reduce == "min";
    const grid_axes_t axes = choose_axes(table, rows, request.x, request.y, reduce);
    const table_column_t &x = request.x.empty() ? *axes.first : column_named(table, request.x, "--x");
    const table_column_t &y = request.y.empty() ? *axes.second : column_named(table, request.y, "--y");
    const table_column_t &value = column_named(table, value_column_name(table, request), "--value");
    const map_value_kind_t kind = map_kind_of(value.name);
    if (kind != map_value_kind_t::real) {
        check_category_values(table, value, rows);
    }

    map_surface_t s;
    s.nx = axes.first_values.size();
    s.ny = axes.second_values.size();
    const std::size_t nodes = s.nx * s.ny;
    // Scattered points (shapes from --input, say) make a grid of as many
    // values per axis as points: refused before it is allocated.
    if (nodes > max_map_nodes || rows.size() * min_grid_fill < nodes) {
        throw usage_error("the " + std::to_string(rows.size()) + " points do not form a grid over " +
                          axes.first->name + " and " + axes.second->name + " (" + std::to_string(s.nx) + " \u00d7 " +
                          std::to_string(s.ny) + " distinct values)");
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    s.x.assign(nodes, nan);
    s.y.assign(nodes, nan);
    s.value.assign(nodes, nan);
    s.rectilinear = &x == axes.first && &y == axes.second;
    if (s.rectilinear) {
        // Grid points missing from the file keep their place on the axes.
        for (std::size_t i = 0; i < s.nx; ++i) {
            for (std::size_t j = 0; j < s.ny; ++j) {
                s.x[i * s.ny + j] = axes.first_values[i];
                s.y[i * s.ny + j] = axes.second_values[j];
            }
        }
    }
    std::vector<bool> filled(nodes, false);
    for (const std::size_t r : rows) {
        const double a = axes.first->values[r];
        const double b = axes.second->values[r];
        if (!std::isfinite(a) || !std::isfinite(b)) {
            continue;
        }
        const std::size_t node = grid_index(axes.first_values, a) * s.ny + grid_index(axes.second_values, b);
        // --reduce min keeps, at every node, the point of least value: its
        // position is that point's, so that marks placed by q20 and q30 sit
        // on the shapes drawn.
        if (filled[node] && reduce) {
            if (!(value.values[r] < s.value[node] || (std::isnan(s.value[node]) && !std::isnan(value.values[r])))) {
                continue;
            }
        } else if (filled[node]) {
            throw usage_error("two points at " + axes.first->name + " = " + format_short(a, 8) + ", " +
                              axes.second->name + " = " + format_short(b, 8) +
                              ": they differ in a column that is not a parameter; fix it with --where NAME=VALUE");
        }
        filled[node] = true;
        s.x[node] = x.values[r];
        s.y[node] = y.values[r];
        s.value[node] = value.values[r];
    }

    const quantity_label_t quantity = describe_quantity(value.name, value.units, value.long_name);
    const quantity_label_t x_quantity = describe_quantity(x.name, x.units, x.long_name);
    const quantity_label_t y_quantity = describe_quantity(y.name, y.units, y.long_name);
    s.kind = kind;
    s.star_convexity = value.name == "status";
    s.contour_step = s.kind == map_value_kind_t::real ? contour_step_of(request, quantity) : 0.0;
    s.colour_span = default_colour_span(quantity);
    apply_colour_range(request.colour_range, s);
    s.x_label = axis_title(x_quantity);
    s.y_label = axis_title(y_quantity);
    s.value_label = axis_title(quantity);
    s.title = quantity.symbol + " over " + x_quantity.symbol + " and " + y_quantity.symbol;
    const std::string fixed = fixed_parameters(table, rows);
    const std::string source =
        is_standard_stream(request.path) ? "standard input" : std::filesystem::path(request.path).filename().string();
    s.subtitle = source + ":  " + std::to_string(s.nx) + " \u00d7 " +
                 std::to_string(s.ny) + " grid over " + axes.first->name + " and " + axes.second->name +
                 (fixed.empty() ? std::string() : ";  fixed: " + fixed);
    if (const std::string nucleus = nucleus_caption_of_definition(table.definition); !nucleus.empty()) {
        s.subtitle += ";  " + nucleus;
    }
    s.no_value_reason = "no value";
    if (reduce) {
        s.title = "least " + s.title;
        s.subtitle += ";  min over the rest";
    }
    if (!request.marks.empty()) {
        add_pes_marks(request.marks, x.name, y.name, s);
    }
    return s;
}

}  // namespace vorn_tool
