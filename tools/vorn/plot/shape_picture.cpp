#include "plot/shape_picture.hpp"

#include "common/numbers.hpp"
#include "common/report.hpp"
#include "common/svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>
#include <vector>

namespace vorn_tool {

namespace {

using namespace svg;

// Page geometry in SVG user units, beyond the width and left margin in svg.hpp.
constexpr double margin_right = 40.0;
constexpr double plot_width = page_width - margin_left - margin_right;
constexpr double title_height = 78.0;
constexpr double shape_panel_max_height = 420.0;  // a round shape would otherwise fill the page
constexpr double shape_panel_min_height = 140.0;  // a thin shape keeps room for its labels
constexpr double panel_gap = 96.0;                // tick labels, axis title, next panel title
constexpr double radius_panel_height = 260.0;
constexpr double margin_bottom = 64.0;

// Room around the shape, as fractions of its extent: the upper band holds the
// neck and tip labels.
constexpr double z_padding = 0.11;
constexpr double rho_headroom = 1.45;

// The ray drawn from the origin to illustrate R(theta) points this way.
constexpr double illustrated_theta = std::numbers::pi / 3.0;

constexpr std::string_view shape_fill = "#d6e4f5";
constexpr std::string_view shape_line = "#1f4e8c";
constexpr std::string_view neck_colour = "#c0392b";
constexpr std::string_view ray_colour = "#2e7d32";

std::string label_number(double v)
{
    return format_short(v, 4);
}

std::string shape_caption(const std::vector<double> &params)
{
    std::string caption;
    for (std::size_t i = 0; i < params.size(); ++i) {
        caption += (i == 0 ? "" : ",  ") + param_name(i) + " = " + format_short(params[i], 6);
    }
    return caption;
}

// Index of the grid angle closest to `theta`.
std::size_t nearest_angle(const std::vector<double> &angles, double theta)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < angles.size(); ++i) {
        if (std::abs(angles[i] - theta) < std::abs(angles[best] - theta)) {
            best = i;
        }
    }
    return best;
}

}  // namespace

std::string render_shape_svg(const plot_data_t &data)
{
    const double c = data.params.empty() ? 1.0 : data.params[0];
    const double tip_lo = data.z_shift - c;
    const double tip_hi = data.z_shift + c;
    double rho_max = 0.0;
    for (const double rho : data.rho) {
        if (std::isfinite(rho)) {
            rho_max = std::max(rho_max, rho);
        }
    }
    if (!(rho_max > 0.0)) {
        rho_max = 1.0;
    }

    // Shape panel: the origin and both tips in view, one scale for z and rho.
    range_t z_range = sane({std::min(tip_lo, 0.0), std::max(tip_hi, 0.0)});
    const double pad = z_padding * z_range.span();
    z_range = {z_range.lo - pad, z_range.hi + pad};
    range_t rho_range = {-rho_headroom * rho_max, rho_headroom * rho_max};
    double scale = plot_width / z_range.span();
    double shape_height = scale * rho_range.span();
    if (shape_height > shape_panel_max_height) {
        shape_height = shape_panel_max_height;
        scale = shape_height / rho_range.span();
        const double half = plot_width / scale / 2;
        const double mid = (z_range.lo + z_range.hi) / 2;
        z_range = {mid - half, mid + half};
    } else if (shape_height < shape_panel_min_height) {
        shape_height = shape_panel_min_height;
        const double half = shape_height / scale / 2;
        rho_range = {-half, half};
    }
    const frame_t shape{margin_left, title_height, plot_width, shape_height, z_range, rho_range};

    // Radius panel: theta from 0 to pi, R from 0 up.
    double r_max = 0.0;
    for (const double r : data.r) {
        if (std::isfinite(r)) {
            r_max = std::max(r_max, r);
        }
    }
    const range_t r_probe = sane({0.0, r_max});
    const double r_step = nice_step(r_probe.span() * 1.08, 5);
    const range_t r_range{0.0, std::ceil(r_probe.hi * 1.08 / r_step) * r_step};
    const double radius_top = shape.top + shape.height + panel_gap;
    const frame_t radius{margin_left, radius_top, plot_width, radius_panel_height, {0.0, std::numbers::pi},
                         r_range};
    const double page_height = radius_top + radius_panel_height + margin_bottom;

    svg_t svg;
    begin_page(svg, page_width, page_height, "vorn shape: " + shape_caption(data.params));
    svg.text(margin_left, 30, "Nuclear shape   " + shape_caption(data.params),
             "font-size=\"20\" font-weight=\"bold\" fill=\"#111\"");
    svg.text(margin_left, 56,
             "meridian cross-section \u00b1\u03c1(z) in the star-convex placement, z_shift = " +
                 label_number(data.z_shift) + " R\u2080 (lengths in units of R\u2080)",
             "font-size=\"14\" fill=\"#444\"");

    // --- shape panel ---------------------------------------------------------
    svg.raw("<g id=\"meridian\">\n");
    const double z_step = nice_step(z_range.span(), 10);
    const double rho_step = nice_step(rho_range.span(), 6);
    std::vector<std::string> z_labels;
    const auto z_ticks = ticks(z_range, z_step);
    for (const double v : z_ticks) {
        z_labels.push_back(tick_text(v, z_step));
    }
    draw_frame(svg, shape, z_ticks, z_labels, ticks(rho_range, rho_step), rho_step, "z / R\u2080",
               "\u03c1 / R\u2080");
    svg.raw("<clipPath id=\"shape-clip\"><rect x=\"" + num(shape.left) + "\" y=\"" + num(shape.top) +
            "\" width=\"" + num(shape.width) + "\" height=\"" + num(shape.height) + "\"/></clipPath>\n");
    svg.raw("<g clip-path=\"url(#shape-clip)\">\n");
    // Symmetry axis.
    svg.line(shape.left, shape.py(0), shape.left + shape.width, shape.py(0),
             "stroke=\"#888\" stroke-width=\"1\" stroke-dasharray=\"6 4\"");
    std::vector<std::pair<double, double>> outline;
    for (std::size_t i = 0; i < data.z.size() && i < data.rho.size(); ++i) {
        outline.emplace_back(shape.px(data.z[i]), shape.py(data.rho[i]));
    }
    for (std::size_t i = data.z.size(); i-- > 0;) {
        if (i < data.rho.size()) {
            outline.emplace_back(shape.px(data.z[i]), shape.py(-data.rho[i]));
        }
    }
    svg.path(outline, true,
             "fill=\"" + std::string(shape_fill) + "\" stroke=\"" + std::string(shape_line) +
                 "\" stroke-width=\"2.2\" stroke-linejoin=\"round\"");

    // R(theta) illustrated by one ray from the origin, with its angle.
    const double ox = shape.px(0);
    const double oy = shape.py(0);
    if (!data.theta.empty() && data.theta.size() == data.r.size()) {
        const std::size_t k = nearest_angle(data.theta, illustrated_theta);
        const double th = data.theta[k];
        const double rk = data.r[k];
        const double ex = shape.px(rk * std::cos(th));
        const double ey = shape.py(rk * std::sin(th));
        const std::string ray = "stroke=\"" + std::string(ray_colour) + "\" stroke-width=\"1.8\"";
        svg.line(ox, oy, ex, ey, ray + " stroke-dasharray=\"5 3\"");
        svg.circle(ex, ey, 3.5, "fill=\"" + std::string(ray_colour) + "\"");
        const double arc = std::min(36.0, 0.5 * std::hypot(ex - ox, ey - oy));
        if (arc > 4.0 && std::isfinite(th)) {
            svg.raw("<path d=\"M" + num(ox + arc) + "," + num(oy) + " A" + num(arc) + "," + num(arc) +
                    " 0 0 0 " + num(ox + arc * std::cos(th)) + "," + num(oy - arc * std::sin(th)) +
                    "\" fill=\"none\" " + ray + "/>\n");
            svg.text(ox + (arc + 8) * std::cos(th / 2), oy - (arc + 8) * std::sin(th / 2) + 5, "\u03b8",
                     "font-size=\"14\" fill=\"" + std::string(ray_colour) + "\"");
        }
        svg.text((ox + ex) / 2 - 8, (oy + ey) / 2 - 4, "R(\u03b8)",
                 "font-size=\"14\" text-anchor=\"end\" fill=\"" + std::string(ray_colour) + "\"");
    }

    // Neck: its diameter, labelled above the shape with a leader line.
    if (data.neck_found) {
        const double nx = shape.px(data.z_neck);
        const std::string neck = "stroke=\"" + std::string(neck_colour) + "\" stroke-width=\"2.2\"";
        svg.line(nx, shape.py(data.r_neck), nx, shape.py(-data.r_neck), neck);
        svg.line(nx - 5, shape.py(data.r_neck), nx + 5, shape.py(data.r_neck), neck);
        svg.line(nx - 5, shape.py(-data.r_neck), nx + 5, shape.py(-data.r_neck), neck);
        const double label_y = shape.py(1.22 * rho_max);
        svg.line(nx, shape.py(data.r_neck) - 4, nx, label_y + 6,
                 "stroke=\"" + std::string(neck_colour) + "\" stroke-width=\"1\" stroke-dasharray=\"2 2\"");
        svg.text(nx, label_y, "neck  z = " + label_number(data.z_neck) + ",  \u03c1 = " +
                                  label_number(data.r_neck),
                 "font-size=\"14\" text-anchor=\"middle\" fill=\"" + std::string(neck_colour) + "\"");
    }

    // Tips on the axis, with their distances from the origin.
    const std::string tip = "fill=\"" + std::string(shape_line) + "\"";
    const std::string tip_label = "font-size=\"14\" fill=\"" + std::string(shape_line) + "\"";
    svg.circle(shape.px(tip_hi), oy, 4.5, tip);
    svg.circle(shape.px(tip_lo), oy, 4.5, tip);
    // Labels stand beyond the tips, in the padding, clear of the outline.
    svg.text(shape.px(tip_hi) + 8, oy - 8, "R(0) =", tip_label + " text-anchor=\"start\"");
    svg.text(shape.px(tip_hi) + 8, oy + 20, label_number(tip_hi), tip_label + " text-anchor=\"start\"");
    svg.text(shape.px(tip_lo) - 8, oy - 8, "R(\u03c0) =", tip_label + " text-anchor=\"end\"");
    svg.text(shape.px(tip_lo) - 8, oy + 20, label_number(std::abs(tip_lo)), tip_label + " text-anchor=\"end\"");

    // Origin, and the centre of mass when the star-convex shift moved it away.
    const bool com_at_origin = std::abs(data.z_centre_of_mass) < 1e-9 * z_range.span();
    svg.line(ox - 7, oy, ox + 7, oy, "stroke=\"#111\" stroke-width=\"1.6\"");
    svg.line(ox, oy - 7, ox, oy + 7, "stroke=\"#111\" stroke-width=\"1.6\"");
    svg.circle(ox, oy, 3, "fill=\"#111\"");
    // The label goes to the side away from the neck line, which often stands
    // close to the origin.
    const bool label_left = data.neck_found && data.z_neck > 0.0;
    svg.text(label_left ? ox - 8 : ox + 8, oy + 20, com_at_origin ? "origin = centre of mass" : "origin",
             std::string("font-size=\"13\" fill=\"#111\" text-anchor=\"") + (label_left ? "end" : "start") +
                 "\"");
    if (!com_at_origin) {
        const double cx = shape.px(data.z_centre_of_mass);
        svg.raw("<path d=\"M" + num(cx) + "," + num(oy - 5) + " L" + num(cx + 5) + "," + num(oy) + " L" +
                num(cx) + "," + num(oy + 5) + " L" + num(cx - 5) + "," + num(oy) +
                " Z\" fill=\"none\" stroke=\"#555\" stroke-width=\"1.4\"/>\n");
        const bool crowded = std::abs(cx - ox) < 120.0;  // would collide with the origin label
        svg.text(cx, oy + (crowded ? 40 : 20), "centre of mass", "font-size=\"13\" text-anchor=\"middle\" fill=\"#555\"");
    }
    svg.raw("</g>\n</g>\n");

    // --- radius panel --------------------------------------------------------
    svg.raw("<g id=\"radius\">\n");
    svg.text(margin_left, radius.top - 12, "Spherical radius R(\u03b8) about the origin",
             "font-size=\"15\" font-weight=\"bold\" fill=\"#222\"");
    const std::vector<double> theta_ticks = {0.0, std::numbers::pi / 4, std::numbers::pi / 2,
                                             3 * std::numbers::pi / 4, std::numbers::pi};
    const std::vector<std::string> theta_labels = {"0", "\u03c0/4", "\u03c0/2", "3\u03c0/4", "\u03c0"};
    draw_frame(svg, radius, theta_ticks, theta_labels, ticks(r_range, r_step), r_step, "\u03b8 / rad",
               "R(\u03b8) / R\u2080");
    std::vector<std::pair<double, double>> curve;
    for (std::size_t i = 0; i < data.theta.size() && i < data.r.size(); ++i) {
        curve.emplace_back(radius.px(data.theta[i]), radius.py(data.r[i]));
    }
    svg.path(curve, false,
             "fill=\"none\" stroke=\"" + std::string(shape_line) + "\" stroke-width=\"2.2\" stroke-linejoin=\"round\"");
    if (!data.theta.empty() && data.theta.size() == data.r.size()) {
        const std::size_t k = nearest_angle(data.theta, illustrated_theta);
        svg.circle(radius.px(data.theta[k]), radius.py(data.r[k]), 3.5,
                   "fill=\"" + std::string(ray_colour) + "\"");
        svg.circle(radius.px(data.theta.front()), radius.py(data.r.front()), 4.5, tip);
        svg.circle(radius.px(data.theta.back()), radius.py(data.r.back()), 4.5, tip);
    }
    svg.raw("</g>\n</svg>\n");
    return svg.str();
}

}  // namespace vorn_tool
