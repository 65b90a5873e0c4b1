#include "pes/surface_table.hpp"

#include "common/numbers.hpp"
#include "common/report.hpp"
#include "common/support.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn_tool {

namespace {

constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// Two values are one grid value when they agree to this relative tolerance:
// written as text and read back, start + i * step differs in its last bits.
constexpr double grid_tolerance = 1e-9;

// A grid may lack points (a scan stopped early), but the points must fill at
// least one node in this many: scattered shapes are no grid.
constexpr std::size_t min_grid_fill = 4;

// The energies the tool writes, in the order they are chosen by default.
constexpr const char *default_energies[] = {"e_deformation", "e_total"};

bool same_value(double a, double b)
{
    return std::abs(a - b) <= grid_tolerance * std::max({1.0, std::abs(a), std::abs(b)});
}

const table_column_t &column_named(const scan_table_t &table, const std::string &name, const std::string &what)
{
    const table_column_t *column = table.find(name);
    if (column == nullptr) {
        throw usage_error(what + ": the file has no numeric column '" + name + "' (it has " + table.names() + ")");
    }
    return *column;
}

std::vector<double> distinct_values(const table_column_t &column)
{
    std::vector<double> values;
    for (const double v : column.values) {
        if (std::isfinite(v)) {
            values.push_back(v);
        }
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end(), same_value), values.end());
    return values;
}

std::size_t grid_index(const std::vector<double> &values, double v)
{
    const auto it = std::lower_bound(values.begin(), values.end(), v,
                                     [](double a, double b) { return a < b && !same_value(a, b); });
    return static_cast<std::size_t>(it - values.begin());
}

std::string choose_energy(const scan_table_t &table, const std::string &requested)
{
    if (!requested.empty()) {
        return column_named(table, requested, "--energy").name;
    }
    for (const char *name : default_energies) {
        if (table.find(name) != nullptr) {
            return name;
        }
    }
    throw usage_error("the file has no energy column (e_deformation or e_total); name one with --energy (it has " +
                      table.names() + ")");
}

// The shape parameters that take more than one value, in file order.
std::vector<std::string> default_axes(const scan_table_t &table)
{
    std::vector<std::string> axes;
    for (const auto &column : table.columns) {
        if (param_index(column.name) && distinct_values(column).size() > 1) {
            axes.push_back(column.name);
        }
    }
    if (axes.empty()) {
        throw usage_error("no shape parameter varies in the file: name its axes with --axes NAME,NAME");
    }
    return axes;
}

// "c = 1.2, a4 = 0.1": where row `r` stands on the axes, for messages.
std::string coordinates_of(const std::vector<const table_column_t *> &axes, std::size_t r)
{
    std::string where;
    for (const auto *axis : axes) {
        where += (where.empty() ? "" : ", ") + axis->name + " = " + format_short(axis->values[r], 8);
    }
    return where;
}

// The grid node of every row, or a usage_error when the rows are no grid.
std::vector<std::size_t> node_of_rows(const scan_table_t &table, const std::vector<const table_column_t *> &axes,
                                      const std::vector<std::vector<double>> &values, std::size_t points)
{
    std::vector<std::size_t> nodes(table.rows, points);
    std::vector<bool> filled(points, false);
    for (std::size_t r = 0; r < table.rows; ++r) {
        std::size_t node = 0;
        bool placed = true;
        for (std::size_t a = 0; a < axes.size(); ++a) {
            const double v = axes[a]->values[r];
            placed = placed && std::isfinite(v);
            node = node * values[a].size() + (placed ? grid_index(values[a], v) : 0);
        }
        if (!placed) {
            // Left out, the point would vanish from the analysis unsaid.
            throw usage_error(table.place_of(r) + ": " + coordinates_of(axes, r) +
                              " is no grid point (every point needs a finite value on every axis)");
        }
        if (filled[node]) {
            throw usage_error("two points at " + coordinates_of(axes, r) + ": the file varies in a column that is not an axis (give "
                              "every axis with --axes)");
        }
        filled[node] = true;
        nodes[r] = node;
    }
    return nodes;
}

std::vector<double> spread(const table_column_t *column, const std::vector<std::size_t> &nodes, std::size_t points)
{
    if (column == nullptr) {
        return {};
    }
    std::vector<double> out(points, no_value);
    for (std::size_t r = 0; r < nodes.size(); ++r) {
        if (nodes[r] < points) {
            out[nodes[r]] = column->values[r];
        }
    }
    return out;
}

// A shape that failed (status != 0) has no energy: a wall.
void wall_failed_shapes(const scan_table_t &table, const std::vector<std::size_t> &nodes, std::vector<double> &energy)
{
    for (const char *status : {"status", "energy_status"}) {
        if (const table_column_t *column = table.find(status)) {
            for (std::size_t r = 0; r < nodes.size(); ++r) {
                if (nodes[r] < energy.size() && column->values[r] != 0.0) {
                    energy[nodes[r]] = no_value;
                }
            }
        }
    }
}

const table_column_t *inertia_column(const scan_table_t &table, const std::string &a, const std::string &b)
{
    const table_column_t *column = table.find("m_" + a + "_" + b);
    return column != nullptr ? column : table.find("m_" + b + "_" + a);
}

std::string joined(const std::vector<std::string> &names)
{
    std::string list;
    for (const auto &n : names) {
        list += (list.empty() ? "" : ", ") + n;
    }
    return list;
}

}  // namespace

std::vector<std::string> inertia_columns(const std::vector<std::string> &axes)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < axes.size(); ++i) {
        for (std::size_t j = i; j < axes.size(); ++j) {
            names.push_back("m_" + axes[i] + "_" + axes[j]);
        }
    }
    return names;
}

table_surface_t surface_from_table(const scan_table_t &table, const surface_request_t &request)
{
    table_surface_t out;
    out.energy = choose_energy(table, request.energy);
    const table_column_t &energy = column_named(table, out.energy, "--energy");
    out.energy_units = !energy.units.empty() ? energy.units : out.energy.rfind("e_", 0) == 0 ? "MeV" : "";

    const std::vector<std::string> names = request.axes.empty() ? default_axes(table) : request.axes;
    if (names.size() > vorn_surface_mod::max_axes) {
        throw usage_error("--axes: " + std::to_string(names.size()) + " axes; the analysis takes 1 to 6");
    }
    std::vector<const table_column_t *> axes;
    std::size_t points = 1;
    for (const auto &name : names) {
        axes.push_back(&column_named(table, name, "--axes"));
        if (std::find(names.begin(), names.end(), name) != names.begin() + static_cast<std::ptrdiff_t>(axes.size() - 1)) {
            throw usage_error("--axes names " + name + " twice");
        }
        auto values = distinct_values(*axes.back());
        if (values.size() < 2) {
            throw usage_error("the axis " + name + " takes " + std::to_string(values.size()) +
                              " value(s): an axis needs at least 2");
        }
        points *= values.size();
        if (points > min_grid_fill * table.rows) {
            throw usage_error("the " + std::to_string(table.rows) + " points do not form a grid over " + name +
                              " and the axes before it");
        }
        out.surface.axis_names.push_back(name);
        out.surface.axis_values.push_back(std::move(values));
    }
    const std::vector<std::size_t> nodes = node_of_rows(table, axes, out.surface.axis_values, points);
    out.surface.energy = spread(&energy, nodes, points);
    wall_failed_shapes(table, nodes, out.surface.energy);
    for (double &e : out.surface.energy) {
        e = std::isfinite(e) ? e : no_value;
        out.walls += std::isnan(e) ? 1 : 0;
    }
    out.surface.q20 = spread(table.find("q20"), nodes, points);
    out.surface.q30 = spread(table.find("q30"), nodes, points);
    out.surface.neck = spread(table.find("r_neck"), nodes, points);
    if (request.inertia) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            for (std::size_t j = i; j < names.size(); ++j) {
                const table_column_t *m = inertia_column(table, names[i], names[j]);
                if (m == nullptr) {
                    throw usage_error("--action needs the inertia columns " + joined(inertia_columns(names)) +
                                      " (vorn scan --outputs inertia); the file has no m_" + names[i] + "_" +
                                      names[j]);
                }
                out.surface.inertia.push_back(spread(m, nodes, points));
            }
        }
    }
    return out;
}

}  // namespace vorn_tool
