#include "pes/pes_report.hpp"

#include "common/numbers.hpp"

#include <cmath>
#include <filesystem>

namespace vorn_tool {

namespace {

using vorn_surface_mod::analysis_t;
using vorn_surface_mod::stationary_point_t;
using vorn_surface_mod::surface_point_t;

// Significant digits of the table: energies to a keV and coordinates to 1e-4
// and better, which is what a fission paper quotes.
constexpr int table_digits = 6;

std::string number(double v) { return std::isnan(v) ? "-" : format_short(v, table_digits); }

std::string where(const table_surface_t &s, const surface_point_t &p)
{
    std::string out;
    for (std::size_t a = 0; a < p.coords.size(); ++a) {
        out += (a == 0 ? "" : ", ") + s.surface.axis_names[a] + " = " + number(p.coords[a]);
    }
    if (!s.surface.q20.empty()) {
        out += ";  q20 = " + number(p.q20);
    }
    if (!s.surface.q30.empty()) {
        out += ", q30 = " + number(p.q30);
    }
    return out;
}

std::string units(const table_surface_t &s)
{
    return s.energy_units.empty() ? std::string() : std::string(" ").append(s.energy_units);
}

void stationary_lines(std::string &out, const table_surface_t &s, const std::vector<stationary_point_t> &list,
                      bool saddles)
{
    for (std::size_t k = 0; k < list.size(); ++k) {
        const stationary_point_t &p = list[k];
        out += "  " + std::to_string(k) + "  E = " + number(p.point.energy) + units(s) + "  at " + where(s, p.point);
        if (saddles) {
            auto label = [](int m) { return m < 0 ? std::string("edge") : std::string("#").append(std::to_string(m)); };
            out += "  joins " + label(p.joins[0]) + " and " + label(p.joins[1]);
        } else {
            out += "  depth " + number(p.depth);
        }
        out += p.refinement == vorn_surface_mod::refinement_t::newton ? "  (Newton on the library's energy)"
               : p.refined                                             ? ""
                                                                       : "  (grid point: not refined)";
        out += '\n';
    }
}

}  // namespace

std::string pes_table(const std::string &path, const table_surface_t &s, const analysis_t &a)
{
    std::string out = std::filesystem::path(path).filename().string() + ": " + s.energy + " over ";
    std::size_t points = 1;
    for (std::size_t k = 0; k < s.surface.axis_names.size(); ++k) {
        out += (k == 0 ? "" : " x ") + s.surface.axis_names[k] + " (" +
               std::to_string(s.surface.axis_values[k].size()) + ")";
        points *= s.surface.axis_values[k].size();
    }
    out += ", " + std::to_string(points) + " points, " + std::to_string(s.walls) + " without an energy\n";
    out += "minima: " + std::to_string(a.minima.size()) + "\n";
    stationary_lines(out, s, a.minima, false);
    out += "saddles: " + std::to_string(a.saddles.size()) + "\n";
    stationary_lines(out, s, a.saddles, true);
    out += std::string("exit region: ") +
           (a.exit == vorn_surface_mod::exit_rule_t::neck ? "thin neck, or a failed shape next along "
                                                            : "the far edge of ") +
           s.surface.axis_names[0] + '\n';
    out += "barriers along the least-energy path:";
    out += a.exit_reached ? "\n" : " none (no path reaches the exit region)\n";
    for (const auto &b : a.barriers) {
        out += "  " + b.name + "  " + number(b.height) + units(s) + "  at " + where(s, b.point) + '\n';
    }
    for (const auto &p : a.paths) {
        out += "path " + p.name + ": " + std::to_string(p.points.size()) + " points, from " +
               where(s, p.points.front()) + " to " + where(s, p.points.back());
        if (p.name == "least_action") {
            out += ", action ";
            out += number(p.action);
        }
        out += '\n';
    }
    if (!a.boundary.empty()) {
        out += "on the grid's edge or beside a wall (not stationary points): " + std::to_string(a.boundary.size()) +
               " basin bottoms and passes (see --format json)\n";
    }
    return out;
}

std::string pes_paths_csv(const table_surface_t &s, const analysis_t &a)
{
    std::string out = "path,step";
    for (const auto &name : s.surface.axis_names) {
        out += "," + name;
    }
    out += ",energy";
    out += s.surface.q20.empty() ? "" : ",q20";
    out += s.surface.q30.empty() ? "" : ",q30";
    out += '\n';
    for (const auto &p : a.paths) {
        for (std::size_t k = 0; k < p.points.size(); ++k) {
            const surface_point_t &q = p.points[k];
            std::vector<double> fields = q.coords;
            fields.push_back(q.energy);
            if (!s.surface.q20.empty()) {
                fields.push_back(q.q20);
            }
            if (!s.surface.q30.empty()) {
                fields.push_back(q.q30);
            }
            out += p.name;
            out += ',';
            out += std::to_string(k);
            for (const double v : fields) {
                out += ',';
                out += format_roundtrip(v);
            }
            out += '\n';
        }
    }
    return out;
}

}  // namespace vorn_tool
