#include "common/svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vorn_tool::svg {

std::string num(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

std::string escape(std::string_view text)
{
    std::string out;
    for (const char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch;
        }
    }
    return out;
}

bool finite(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b);
}

range_t sane(range_t r)
{
    if (!finite(r.lo, r.hi)) {
        return {-1.0, 1.0};
    }
    if (!(r.hi > r.lo)) {
        return {r.lo - 1.0, r.lo + 1.0};
    }
    return r;
}

double nice_step(double span, double target)
{
    const double raw = span / target;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / magnitude;
    const double factor = norm < 1.5 ? 1.0 : norm < 3.0 ? 2.0 : norm < 7.0 ? 5.0 : 10.0;
    return factor * magnitude;
}

std::string tick_text(double v, double step)
{
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::abs(v) < 1e-9 * step ? 0.0 : v);
    return buffer;
}

std::vector<double> ticks(range_t r, double step)
{
    std::vector<double> out;
    // A bounded count protects against a degenerate step.
    constexpr int max_ticks = 64;
    const double first = std::ceil(r.lo / step - 1e-9) * step;
    for (int i = 0; i < max_ticks; ++i) {
        const double v = first + i * step;
        if (v > r.hi + 1e-9 * step) {
            break;
        }
        out.push_back(v);
    }
    return out;
}

void svg_t::line(double x1, double y1, double x2, double y2, std::string_view style)
{
    if (!finite(x1, y1) || !finite(x2, y2)) {
        return;
    }
    out_ += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) + "\" " +
            std::string(style) + "/>\n";
}

void svg_t::rect(double x, double y, double width, double height, std::string_view style)
{
    if (!finite(x, y) || !finite(width, height)) {
        return;
    }
    out_ += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(width) + "\" height=\"" +
            num(height) + "\" " + std::string(style) + "/>\n";
}

void svg_t::circle(double x, double y, double r, std::string_view style)
{
    if (!finite(x, y)) {
        return;
    }
    out_ += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(r) + "\" " + std::string(style) +
            "/>\n";
}

void svg_t::text(double x, double y, std::string_view content, std::string_view style)
{
    if (!finite(x, y)) {
        return;
    }
    out_ += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" " + std::string(style) + ">" + escape(content) +
            "</text>\n";
}

void svg_t::path(const std::vector<std::pair<double, double>> &points, bool closed, std::string_view style)
{
    std::string d;
    bool pen_down = false;
    for (const auto &[x, y] : points) {
        if (!finite(x, y)) {
            pen_down = false;
            continue;
        }
        d += pen_down ? 'L' : 'M';
        d += num(x);
        d += ',';
        d += num(y);
        d += ' ';
        pen_down = true;
    }
    if (d.empty()) {
        return;
    }
    if (closed) {
        d += "Z";
    }
    out_ += "<path d=\"" + d + "\" " + std::string(style) + "/>\n";
}

void begin_page(svg_t &svg, double width, double height, std::string_view title)
{
    svg.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    svg.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
            "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\" font-family=\"" + std::string(font) +
            "\">\n");
    svg.raw("<title>" + escape(title) + "</title>\n");
    svg.raw("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
}

void draw_frame(svg_t &svg, const frame_t &f, const std::vector<double> &xticks,
                const std::vector<std::string> &xlabels, const std::vector<double> &yticks, double ystep,
                std::string_view xtitle, std::string_view ytitle)
{
    const std::string grid = "stroke=\"" + std::string(grid_colour) + "\" stroke-width=\"1\"";
    const std::string axis = "stroke=\"" + std::string(axis_colour) + "\" stroke-width=\"1.2\"";
    const std::string tick_label = "font-size=\"13\" fill=\"" + std::string(axis_colour) + "\"";
    const double bottom = f.top + f.height;
    for (std::size_t i = 0; i < xticks.size(); ++i) {
        const double x = f.px(xticks[i]);
        svg.line(x, f.top, x, bottom, grid);
        svg.line(x, bottom, x, bottom + 6, axis);
        svg.text(x, bottom + 22, xlabels[i], tick_label + " text-anchor=\"middle\"");
    }
    for (const double v : yticks) {
        const double y = f.py(v);
        svg.line(f.left, y, f.left + f.width, y, grid);
        svg.line(f.left - 6, y, f.left, y, axis);
        svg.text(f.left - 10, y + 4.5, tick_text(v, ystep), tick_label + " text-anchor=\"end\"");
    }
    svg.raw("<rect x=\"" + num(f.left) + "\" y=\"" + num(f.top) + "\" width=\"" + num(f.width) + "\" height=\"" +
            num(f.height) + "\" fill=\"none\" " + axis + "/>\n");
    const std::string title = "font-size=\"15\" fill=\"" + std::string(axis_colour) + "\"";
    svg.text(f.left + f.width / 2, bottom + 48, xtitle, title + " text-anchor=\"middle\"");
    const double yx = f.left - 58;
    const double yy = f.top + f.height / 2;
    svg.raw("<text x=\"" + num(yx) + "\" y=\"" + num(yy) + "\" " + title +
            " text-anchor=\"middle\" transform=\"rotate(-90 " + num(yx) + " " + num(yy) + ")\">" + escape(ytitle) +
            "</text>\n");
}

}  // namespace vorn_tool::svg
