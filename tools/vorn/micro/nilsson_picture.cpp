#include "micro/nilsson_picture.hpp"

#include "common/numbers.hpp"
#include "common/svg.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>

namespace vorn_tool {

namespace {

using namespace svg;

// Page geometry in SVG user units, beyond the width and left margin in svg.hpp.
constexpr double page_height = 900.0;
constexpr double margin_top = 70.0;
constexpr double margin_right = 150.0;  // the Omega legend
constexpr double margin_bottom = 70.0;

// Energies shown: from this far below the lowest Fermi level to this far
// above the highest (about two oscillator shells each way), never beyond the
// continuum threshold by more than the top margin.
constexpr double below_fermi_mev = 12.0;
constexpr double above_fermi_mev = 8.0;
constexpr double above_zero_mev = 2.0;

// One colour per 2 Omega = 1, 3, 5, ...; higher Omega reuse the last.
constexpr std::string_view omega_colours[] = {"#1f4e8c", "#c0392b", "#2e7d32", "#8e44ad", "#d35400",
                                              "#16a085", "#7f8c8d", "#b7950b", "#6d4c41"};
constexpr std::string_view fermi_colour = "#000000";

std::string_view colour_of(int omega2)
{
    const auto n = std::size(omega_colours);
    return omega_colours[std::min(static_cast<std::size_t>((omega2 - 1) / 2), n - 1)];
}

// Lines: the k-th level of each (2 Omega, parity) block joined across points.
using block_t = std::pair<int, int>;

std::map<block_t, std::vector<std::vector<std::pair<double, double>>>> level_lines(const nilsson_data_t &d)
{
    std::map<block_t, std::vector<std::vector<std::pair<double, double>>>> lines;
    for (const auto &point : d.points) {
        std::map<block_t, std::size_t> rank;
        for (const auto &level : point.levels) {
            const block_t block{level.omega2, level.parity};
            auto &block_lines = lines[block];
            const std::size_t k = rank[block]++;
            if (block_lines.size() <= k) {
                block_lines.resize(k + 1);
            }
            block_lines[k].emplace_back(point.x, level.energy_mev);
        }
    }
    return lines;
}

range_t energy_range(const nilsson_data_t &d)
{
    double lo = 0.0;
    double hi = -1e300;
    bool first = true;
    for (const auto &point : d.points) {
        lo = first ? point.fermi : std::min(lo, point.fermi);
        hi = std::max(hi, point.fermi);
        first = false;
    }
    return sane({lo - below_fermi_mev, std::min(hi + above_fermi_mev, above_zero_mev)});
}

void draw_legend(svg_t &svg, const frame_t &f, const std::map<block_t, std::vector<std::vector<std::pair<double, double>>>> &lines)
{
    double y = f.top + 10;
    const double x = f.left + f.width + 20;
    // One entry per colour: the last colour stands for every higher Omega.
    const int last_own_colour = 2 * static_cast<int>(std::size(omega_colours)) - 1;
    int last = 0;
    for (const auto &[block, unused] : lines) {
        if (block.first == last || last >= last_own_colour) {
            continue;
        }
        last = block.first;
        const std::string relation = block.first >= last_own_colour ? " \xE2\x89\xA5 " : " = ";
        svg.line(x, y, x + 28, y, "stroke=\"" + std::string(colour_of(block.first)) + "\" stroke-width=\"2\"");
        svg.text(x + 36, y + 5, "\xCE\xA9" + relation + std::to_string(block.first) + "/2", "font-size=\"14\"");
        y += 22;
    }
    y += 10;
    svg.line(x, y, x + 28, y, "stroke=\"#333\" stroke-width=\"1.4\"");
    svg.text(x + 36, y + 5, "parity +", "font-size=\"14\"");
    y += 22;
    svg.line(x, y, x + 28, y, "stroke=\"#333\" stroke-width=\"1.4\" stroke-dasharray=\"6 4\"");
    svg.text(x + 36, y + 5, "parity \xE2\x88\x92", "font-size=\"14\"");
    y += 22;
    svg.line(x, y, x + 28, y, "stroke=\"#333\" stroke-width=\"1.4\" stroke-dasharray=\"1 3\"");
    svg.text(x + 36, y + 5, "mixed", "font-size=\"14\"");
    y += 32;
    svg.line(x, y, x + 28, y, "stroke=\"" + std::string(fermi_colour) + "\" stroke-width=\"3\"");
    svg.text(x + 36, y + 5, "Fermi level", "font-size=\"14\"");
}

std::string_view dash_of(int parity)
{
    return parity > 0 ? "" : parity < 0 ? " stroke-dasharray=\"6 4\"" : " stroke-dasharray=\"1 3\"";
}

}  // namespace

std::string nilsson_svg(const nilsson_data_t &d)
{
    svg_t svg;
    const std::string title = std::string(d.kind == "proton" ? "Proton" : "Neutron") + " levels, Z = " +
                              std::to_string(d.protons) + ", N = " + std::to_string(d.neutrons) +
                              " (deformed Woods-Saxon)";
    begin_page(svg, page_width, page_height, title);
    const frame_t f{margin_left,
                    margin_top,
                    page_width - margin_left - margin_right,
                    page_height - margin_top - margin_bottom,
                    sane({d.path.start < d.path.stop ? d.path.start : d.path.stop,
                          d.path.start < d.path.stop ? d.path.stop : d.path.start}),
                    energy_range(d)};
    const double xstep = nice_step(f.x.span(), 8);
    const double ystep = nice_step(f.y.span(), 10);
    const auto xticks = ticks(f.x, xstep);
    std::vector<std::string> xlabels;
    for (const double v : xticks) {
        xlabels.push_back(tick_text(v, xstep));
    }
    draw_frame(svg, f, xticks, xlabels, ticks(f.y, ystep), ystep, d.path.name, "single-particle energy (MeV)");
    svg.text(f.left, margin_top - 24, title, "font-size=\"18\"");
    svg.raw("<clipPath id=\"panel\"><rect x=\"" + num(f.left) + "\" y=\"" + num(f.top) + "\" width=\"" +
            num(f.width) + "\" height=\"" + num(f.height) + "\"/></clipPath>\n<g clip-path=\"url(#panel)\">\n");
    const auto lines = level_lines(d);
    for (const auto &[block, block_lines] : lines) {
        const std::string style = "fill=\"none\" stroke=\"" + std::string(colour_of(block.first)) +
                                  "\" stroke-width=\"1.3\"" + std::string(dash_of(block.second));
        for (const auto &line : block_lines) {
            std::vector<std::pair<double, double>> page;
            for (const auto &[x, e] : line) {
                page.emplace_back(f.px(x), f.py(e));
            }
            svg.path(page, false, style);
        }
    }
    std::vector<std::pair<double, double>> fermi;
    for (const auto &point : d.points) {
        fermi.emplace_back(f.px(point.x), f.py(point.fermi));
    }
    svg.path(fermi, false, "fill=\"none\" stroke=\"" + std::string(fermi_colour) + "\" stroke-width=\"3\"");
    svg.raw("</g>\n");
    draw_legend(svg, f, lines);
    svg.raw("</svg>\n");
    return svg.str();
}

}  // namespace vorn_tool
