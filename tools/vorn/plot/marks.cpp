#include "plot/marks.hpp"

#include "common/support.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace vorn_tool {

namespace {

using json_t = nlohmann::json;

// A point's position along the column `name`: its coordinate, else its field.
std::optional<double> along(const json_t &point, const std::string &name)
{
    if (const auto coords = point.find("coords"); coords != point.end() && coords->is_object()) {
        if (const auto v = coords->find(name); v != coords->end() && v->is_number()) {
            return v->get<double>();
        }
    }
    if (const auto v = point.find(name); v != point.end() && v->is_number()) {
        return v->get<double>();
    }
    return std::nullopt;
}

struct placer_t {
    const std::string &path;
    const std::string &x;
    const std::string &y;

    [[nodiscard]] std::pair<double, double> place(const json_t &point) const
    {
        const auto px = along(point, x);
        const auto py = along(point, y);
        if (!px || !py) {
            throw usage_error("--marks " + path + ": its points have no " + (!px ? x : y) +
                              " (they have the analysis' axes, and q20 and q30 where the scan had them)");
        }
        return {*px, *py};
    }
};

json_t read_analysis(const std::string &path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw usage_error("--marks " + path + " is a directory, not the JSON of vorn pes --format json");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw io_error("cannot open " + path + ": " + std::strerror(errno));
    }
    json_t doc = json_t::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("minima") || !doc.contains("saddles") ||
        !doc.contains("paths")) {
        throw usage_error("--marks " + path + " is not the JSON of vorn pes --format json");
    }
    return doc;
}

}  // namespace

void add_pes_marks(const std::string &path, const std::string &x, const std::string &y, map_surface_t &surface)
{
    const json_t doc = read_analysis(path);
    const placer_t placer{path, x, y};
    std::size_t k = 0;
    for (const auto &m : doc["minima"]) {
        const auto [px, py] = placer.place(m);
        surface.marks.push_back({px, py, false, k == 0 ? "ground state" : "min " + std::to_string(k)});
        ++k;
    }
    k = 0;
    for (const auto &s : doc["saddles"]) {
        const auto [px, py] = placer.place(s);
        surface.marks.push_back({px, py, true, "saddle " + std::to_string(k++)});
    }
    for (const auto &p : doc["paths"]) {
        map_line_t line;
        line.label = p.value("name", "");
        for (const auto &point : p["points"]) {
            const auto [px, py] = placer.place(point);
            line.x.push_back(px);
            line.y.push_back(py);
        }
        surface.lines.push_back(std::move(line));
    }
}

}  // namespace vorn_tool
