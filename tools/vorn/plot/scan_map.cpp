#include "plot/scan_map.hpp"

#include "common/numbers.hpp"
#include "common/report.hpp"
#include "common/svg.hpp"

#include "vorn_parameterization.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace vorn_tool {

namespace {

using namespace svg;

// Page geometry in SVG user units, beyond the width and left margin in svg.hpp.
constexpr double title_height = 92.0;
constexpr double map_width = 560.0;
constexpr double map_height = 520.0;
constexpr double margin_bottom = 72.0;
constexpr double legend_left = margin_left + map_width + 44.0;
constexpr double legend_swatch = 18.0;
constexpr double legend_line = 28.0;
constexpr double colour_bar_width = 22.0;
constexpr double colour_bar_height = 320.0;
constexpr int colour_bar_steps = 64;

constexpr std::string_view no_value_colour = "#d9d9d9";

// Viridis at nine equally spaced stops: perceptually uniform, readable in
// grey and by most colour-blind readers.
constexpr std::array<std::array<int, 3>, 9> viridis = {{{68, 1, 84},
                                                        {71, 45, 123},
                                                        {59, 82, 139},
                                                        {44, 114, 142},
                                                        {33, 145, 140},
                                                        {40, 174, 128},
                                                        {94, 201, 98},
                                                        {173, 220, 48},
                                                        {253, 231, 37}}};

std::string rgb(int r, int g, int b)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", r & 0xff, g & 0xff, b & 0xff);
    return buffer;
}

// The colour of t in [0, 1] on the viridis scale.
std::string ramp(double t)
{
    t = std::clamp(t, 0.0, 1.0) * static_cast<double>(viridis.size() - 1);
    const auto i = std::min(static_cast<std::size_t>(t), viridis.size() - 2);
    const double f = t - static_cast<double>(i);
    auto mix = [&](int k) {
        return static_cast<int>(std::lround(viridis[i][k] + f * (viridis[i + 1][k] - viridis[i][k])));
    };
    return rgb(mix(0), mix(1), mix(2));
}

struct category_t {
    std::string_view colour;
    std::string_view label;
};

// The library's status codes, for the shape pipeline and the observables.
category_t status_category(int status, bool star_convexity)
{
    switch (status) {
    case VORN_STATUS_OK: return {"#4daf4a", star_convexity ? "0  valid, star-convex" : "0  valid"};
    case VORN_STATUS_INVALID_GRID: return {"#984ea3", "1  \u03c1 \u2264 0 inside"};
    case VORN_STATUS_NOT_STAR_CONVEX: return {"#ff7f00", "2  not star-convex"};
    case VORN_STATUS_INVALID_PARAMS: return {"#737373", "3  invalid parameters"};
    case VORN_STATUS_BEAK: return {"#e41a1c", "4  beak singularity"};
    default: return {"#000000", "other status"};
    }
}

category_t flag_category(int value)
{
    return value != 0 ? category_t{"#377eb8", "1  neck found"} : category_t{"#fdb462", "0  no neck"};
}

// Why a cell of a quantity has no value: the entry behind it failed, or
// there is no neck to measure or split at.
std::string_view no_value_reason(output_group_t group)
{
    switch (group) {
    case output_group_t::shape: return "no value: status \u2260 0";
    case output_group_t::neck: return "no value: no neck";
    case output_group_t::observables: return "no value: failed or no neck";
    case output_group_t::status: break;
    }
    return "no value";
}

// The edges of the cells around the axis values: halfway between
// neighbours, half a step beyond the ends.
std::vector<double> cell_edges(const std::vector<double> &values)
{
    std::vector<double> edges(values.size() + 1);
    for (std::size_t i = 1; i < values.size(); ++i) {
        edges[i] = 0.5 * (values[i - 1] + values[i]);
    }
    edges.front() = values.front() - (edges[1] - values.front());
    edges.back() = values.back() + (values.back() - edges[values.size() - 1]);
    return edges;
}

range_t extent(const std::vector<double> &edges)
{
    const auto [lo, hi] = std::minmax_element(edges.begin(), edges.end());
    return sane({*lo, *hi});
}

std::vector<std::string> tick_labels(const std::vector<double> &ticks, double step)
{
    std::vector<std::string> labels;
    for (const double v : ticks) {
        labels.push_back(tick_text(v, step));
    }
    return labels;
}

}  // namespace

scan_map_t::scan_map_t(const scan_definition_t &def, const scalar_column_t &column)
    : def_(def), column_(column),
      values_(static_cast<std::size_t>(def.n_points), std::numeric_limits<double>::quiet_NaN())
{
}

void scan_map_t::add(const std::vector<point_result_t> &points)
{
    for (const auto &point : points) {
        if (column_.valid(point)) {
            values_[static_cast<std::size_t>(point.index)] = column_.get(point);
        }
    }
}

std::string scan_map_t::render_svg() const
{
    const auto &xs = def_.axes[0].values;
    const auto &ys = def_.axes[1].values;
    const std::string x_name = param_name(def_.axes[0].param);
    const std::string y_name = param_name(def_.axes[1].param);
    const std::vector<double> x_edges = cell_edges(xs);
    const std::vector<double> y_edges = cell_edges(ys);
    const frame_t map{margin_left, title_height, map_width, map_height, extent(x_edges), extent(y_edges)};
    const double page_height = title_height + map_height + margin_bottom;

    // Colours: categories for status codes and flags, a colour scale for
    // the rest over the range of the values present.
    const bool categorical = column_.kind != column_kind_t::real;
    const bool star_convexity = column_.name == "status";
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    std::map<int, std::int64_t> counts;
    std::int64_t no_value = 0;
    for (const double v : values_) {
        if (!std::isfinite(v)) {
            ++no_value;
        } else if (categorical) {
            ++counts[static_cast<int>(v)];
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    const range_t scale = sane({lo, hi});
    auto colour_of = [&](double v) -> std::string {
        if (!std::isfinite(v)) {
            return std::string(no_value_colour);
        }
        if (categorical) {
            const int k = static_cast<int>(v);
            return std::string(column_.kind == column_kind_t::flag ? flag_category(k).colour
                                                                   : status_category(k, star_convexity).colour);
        }
        return ramp((v - scale.lo) / scale.span());
    };

    std::string fixed;
    for (std::size_t i = 0; i < def_.base.size(); ++i) {
        if (i != def_.axes[0].param && i != def_.axes[1].param) {
            fixed += (fixed.empty() ? "" : ",  ") + param_name(i) + " = " + format_short(def_.base[i], 6);
        }
    }

    svg_t svg;
    begin_page(svg, page_width, page_height, "vorn scan: " + std::string(column_.name) + " over " + x_name + " and " + y_name);
    svg.text(margin_left, 32, "Scan of " + std::string(column_.name) + " over " + x_name + " and " + y_name,
             "font-size=\"20\" font-weight=\"bold\" fill=\"#111\"");
    svg.text(margin_left, 58,
             std::to_string(xs.size()) + " \u00d7 " + std::to_string(ys.size()) + " shapes" +
                 (fixed.empty() ? std::string() : ";  fixed: " + fixed),
             "font-size=\"14\" fill=\"#444\"");

    svg.raw("<g id=\"axes\">\n");
    const double x_step = nice_step(map.x.span(), 8);
    const double y_step = nice_step(map.y.span(), 8);
    const auto x_ticks = ticks(map.x, x_step);
    draw_frame(svg, map, x_ticks, tick_labels(x_ticks, x_step), ticks(map.y, y_step), y_step, x_name, y_name);
    svg.raw("</g>\n");


    // The cells over the grid lines, one rectangle per run of equal colour
    // along the first axis, then the frame once more around them.
    svg.raw("<g id=\"map\" shape-rendering=\"crispEdges\">\n");
    for (std::size_t iy = 0; iy < ys.size(); ++iy) {
        const double y0 = map.py(y_edges[iy]);
        const double y1 = map.py(y_edges[iy + 1]);
        std::size_t run = 0;
        std::string run_colour = colour_of(values_[iy]);
        for (std::size_t ix = 1; ix <= xs.size(); ++ix) {
            const std::string colour = ix < xs.size() ? colour_of(values_[ix * ys.size() + iy]) : std::string();
            if (colour == run_colour) {
                continue;
            }
            const double x0 = map.px(x_edges[run]);
            const double x1 = map.px(x_edges[ix]);
            svg.rect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0),
                     "fill=\"" + run_colour + "\"");
            run = ix;
            run_colour = colour;
        }
    }
    svg.raw("<rect x=\"" + num(map.left) + "\" y=\"" + num(map.top) + "\" width=\"" + num(map.width) +
            "\" height=\"" + num(map.height) + "\" fill=\"none\" stroke=\"" + std::string(axis_colour) +
            "\" stroke-width=\"1.2\"/>\n");
    svg.raw("</g>\n");

    // Legend: the categories present with their counts, or the colour bar.
    svg.raw("<g id=\"legend\">\n");
    const std::string label_style = "font-size=\"14\" fill=\"#222\"";
    svg.text(legend_left, title_height + 4, std::string(column_.name), "font-size=\"15\" font-weight=\"bold\" fill=\"#222\"");
    double y = title_height + 24;
    auto swatch = [&](std::string_view colour, const std::string &label) {
        svg.rect(legend_left, y, legend_swatch, legend_swatch,
                 "fill=\"" + std::string(colour) + "\" stroke=\"#555\" stroke-width=\"0.8\"");
        svg.text(legend_left + legend_swatch + 10, y + 14, label, label_style);
        y += legend_line;
    };
    if (categorical) {
        for (const auto &[k, n] : counts) {
            const category_t category =
                column_.kind == column_kind_t::flag ? flag_category(k) : status_category(k, star_convexity);
            const std::string label = category.label == "other status" ? std::to_string(k) + "  other status"
                                                                       : std::string(category.label);
            swatch(category.colour, label + "  (" + std::to_string(n) + ")");
        }
    } else if (std::isfinite(lo)) {
        const frame_t bar{legend_left, y, colour_bar_width, colour_bar_height, {0.0, 1.0}, scale};
        for (int i = 0; i < colour_bar_steps; ++i) {
            const double t0 = static_cast<double>(i) / colour_bar_steps;
            const double t1 = static_cast<double>(i + 1) / colour_bar_steps;
            const double top = bar.py(scale.lo + t1 * scale.span());
            svg.rect(bar.left, top, bar.width, bar.py(scale.lo + t0 * scale.span()) - top,
                     "fill=\"" + ramp(0.5 * (t0 + t1)) + "\" shape-rendering=\"crispEdges\"");
        }
        svg.raw("<rect x=\"" + num(bar.left) + "\" y=\"" + num(bar.top) + "\" width=\"" + num(bar.width) +
                "\" height=\"" + num(bar.height) + "\" fill=\"none\" stroke=\"#555\" stroke-width=\"0.8\"/>\n");
        const double step = nice_step(scale.span(), 6);
        for (const double v : ticks(scale, step)) {
            svg.line(bar.left + bar.width, bar.py(v), bar.left + bar.width + 5, bar.py(v), "stroke=\"#555\" stroke-width=\"1\"");
            svg.text(bar.left + bar.width + 9, bar.py(v) + 4.5, tick_text(v, step), "font-size=\"13\" fill=\"#333\"");
        }
        svg.text(legend_left, bar.top + bar.height + 24, "min " + format_short(lo, 6), label_style);
        svg.text(legend_left, bar.top + bar.height + 44, "max " + format_short(hi, 6), label_style);
        y = bar.top + bar.height + 64;
    }
    if (no_value > 0) {
        swatch(no_value_colour, std::string(no_value_reason(column_.group)) + "  (" + std::to_string(no_value) + ")");
    }
    svg.raw("</g>\n</svg>\n");
    return svg.str();
}

}  // namespace vorn_tool
