#include "plot/colour_map.hpp"

#include "common/numbers.hpp"
#include "common/svg.hpp"

#include "vorn_parameterization.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <string_view>
#include <utility>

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
constexpr int colour_bar_steps = 128;

// Colours between nodes: each grid cell is cut into s x s pieces of
// interpolated colour, s chosen so that the whole map has about this many
// pieces (at most 8 per cell): smooth at the sizes scans have, and a picture
// of a few hundred kilobytes at most.
constexpr double target_pieces = 12000.0;
constexpr int max_subdivision = 8;
constexpr double max_pieces_per_axis = 160.0;  // 3.5 units of the 560-unit map: smooth at print size
// Quadrilaterals of a mapped map do not merge into runs as rectangles do:
// fewer of them keep its SVG near a megabyte.
constexpr double max_mapped_pieces_per_axis = 110.0;

// Shades of the colour scale: neighbouring pieces of one shade merge into one
// rectangle, and 256 shades are more than the eye tells apart.
constexpr double colour_levels = 255.0;

// Page units by which a rectangle of the map overlaps the next (see
// draw_rectilinear_pieces).
constexpr double piece_overlap = 0.6;

// Contour lines: at most this many levels (the step is widened beyond), every
// fifth one drawn heavier.
constexpr int max_contour_levels = 120;
constexpr int major_contour_every = 5;

// A heavier contour line gets its level written on it when it is at least
// this long on the page.
constexpr double min_labelled_length = 90.0;
constexpr double min_label_distance = 36.0;

constexpr std::string_view no_value_colour = "#d9d9d9";

// Room around a mapped map, as a fraction of its extent.
constexpr double mapped_margin = 0.03;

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
    auto mix = [&](std::size_t k) {
        return static_cast<int>(std::lround(viridis[i][k] + f * (viridis[i + 1][k] - viridis[i][k])));
    };
    return rgb(mix(0), mix(1), mix(2));
}

struct category_t {
    std::string_view colour;
    std::string_view label;
};

// Categories in colours of the palette of Okabe & Ito ("Color Universal
// Design", 2008), chosen so that no two of them, nor the grey of "no value",
// rely on red against green: they stay apart for readers with a protan or
// deutan colour vision as for everyone else.  Valid shapes are dark blue;
// invalid parameters dark grey, refused heap requests sky blue (a failing
// machine, not a property of the shape; bluish green would come within reach
// of reddish purple for deutan readers), neck flags, drawn on their own
// maps, orange and sky blue, unknown codes black.
namespace okabe_ito {
constexpr std::string_view orange = "#e69f00";
constexpr std::string_view sky_blue = "#56b4e9";
constexpr std::string_view yellow = "#f0e442";
constexpr std::string_view blue = "#0072b2";
constexpr std::string_view vermilion = "#d55e00";
constexpr std::string_view reddish_purple = "#cc79a7";
constexpr std::string_view black = "#000000";
}  // namespace okabe_ito
constexpr std::string_view category_dark_grey = "#555555";

// The library's status codes, for the shape pipeline and the observables.
category_t status_category(int status, bool star_convexity)
{
    switch (status) {
    case VORN_STATUS_OK: return {okabe_ito::blue, star_convexity ? "0  valid, star-convex" : "0  valid"};
    case VORN_STATUS_INVALID_GRID: return {okabe_ito::reddish_purple, "1  \u03c1 \u2264 0 inside"};
    case VORN_STATUS_NOT_STAR_CONVEX: return {okabe_ito::yellow, "2  not star-convex"};
    case VORN_STATUS_INVALID_PARAMS: return {category_dark_grey, "3  invalid parameters"};
    case VORN_STATUS_BEAK: return {okabe_ito::vermilion, "4  beak singularity"};
    case VORN_STATUS_NO_MEMORY: return {okabe_ito::sky_blue, "6  out of memory"};
    default: return {okabe_ito::black, "other status"};
    }
}

category_t flag_category(int value)
{
    return value != 0 ? category_t{okabe_ito::sky_blue, "1  neck found"} : category_t{okabe_ito::orange, "0  no neck"};
}

category_t category_of(const map_surface_t &s, int value)
{
    return s.kind == map_value_kind_t::flag ? flag_category(value) : status_category(value, s.star_convexity);
}

struct point_t {
    double x;
    double y;
};

// Positions and values of the nodes, read at fractional index (u, v).
class index_space_t {
public:
    explicit index_space_t(const map_surface_t &s) : s_(s) {}

    [[nodiscard]] std::size_t node(std::size_t i, std::size_t j) const { return i * s_.ny + j; }

    // Bilinear in the grid cell around (u, v), continued linearly beyond
    // the outer nodes (half a cell at the border).
    [[nodiscard]] point_t position(double u, double v) const
    {
        // Plain variables: clang 14 cannot capture structured bindings in a lambda.
        const auto cu = cell(u, s_.nx);
        const auto cv = cell(v, s_.ny);
        const std::size_t i = cu.first;
        const std::size_t j = cv.first;
        const double tu = cu.second;
        const double tv = cv.second;
        auto blend = [&](const std::vector<double> &a) {
            return (1 - tu) * ((1 - tv) * a[node(i, j)] + tv * a[node(i, j + 1)]) +
                   tu * ((1 - tv) * a[node(i + 1, j)] + tv * a[node(i + 1, j + 1)]);
        };
        return {blend(s_.x), blend(s_.y)};
    }

    // The value at (u, v): the nearest node's for categories and where the
    // nearest node has none; otherwise bilinear over the cell's nodes that
    // have values, held constant beyond the outer nodes.
    [[nodiscard]] double value(double u, double v) const
    {
        const std::size_t ni = nearest(u, s_.nx);
        const std::size_t nj = nearest(v, s_.ny);
        const double here = s_.value[node(ni, nj)];
        if (s_.kind != map_value_kind_t::real || !std::isfinite(here)) {
            return here;
        }
        auto [i, tu] = cell(u, s_.nx);
        auto [j, tv] = cell(v, s_.ny);
        tu = std::clamp(tu, 0.0, 1.0);
        tv = std::clamp(tv, 0.0, 1.0);
        const std::array<std::pair<double, double>, 4> corners = {{
            {(1 - tu) * (1 - tv), s_.value[node(i, j)]},
            {(1 - tu) * tv, s_.value[node(i, j + 1)]},
            {tu * (1 - tv), s_.value[node(i + 1, j)]},
            {tu * tv, s_.value[node(i + 1, j + 1)]},
        }};
        double sum = 0.0;
        double weight = 0.0;
        for (const auto &[w, value] : corners) {
            if (std::isfinite(value)) {
                sum += w * value;
                weight += w;
            }
        }
        return weight > 0.0 ? sum / weight : here;
    }

private:
    // The cell [k, k + 1] holding t (the outer cells for t beyond the
    // nodes) and t's offset from k.
    static std::pair<std::size_t, double> cell(double t, std::size_t n)
    {
        const double k = std::clamp(std::floor(t), 0.0, static_cast<double>(n - 2));
        return {static_cast<std::size_t>(k), t - k};
    }

    static std::size_t nearest(double t, std::size_t n)
    {
        return static_cast<std::size_t>(std::clamp(std::round(t), 0.0, static_cast<double>(n - 1)));
    }

    const map_surface_t &s_;
};

struct value_range_t {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    std::map<int, std::int64_t> counts;  // categories present, with their nodes
    std::int64_t no_value = 0;
    std::int64_t unplaced = 0;  // nodes without a position on a mapped map
};

value_range_t range_of(const map_surface_t &s)
{
    value_range_t r;
    for (std::size_t k = 0; k < s.x.size(); ++k) {
        r.unplaced += finite(s.x[k], s.y[k]) ? 0 : 1;
    }
    for (const double v : s.value) {
        if (!std::isfinite(v)) {
            ++r.no_value;
        } else if (s.kind != map_value_kind_t::real) {
            ++r.counts[static_cast<int>(v)];
        } else {
            r.lo = std::min(r.lo, v);
            r.hi = std::max(r.hi, v);
        }
    }
    return r;
}

// The pieces the map is drawn from: corners at index u0 + k / s along each
// axis.  A rectilinear map covers half a cell beyond the outer nodes, as the
// cells around its nodes do (u0 = -0.5); a mapped one ends at its outer nodes
// (u0 = 0), since a position continued beyond them means nothing.
struct pieces_t {
    double u0 = -0.5;
    double du = 1.0;                  // width of a piece along u, in cells
    double dv = 1.0;
    std::size_t nu = 0;               // pieces along u
    std::size_t nv = 0;               // pieces along v
    std::vector<point_t> corners;     // (nu + 1) x (nv + 1), data coordinates
    [[nodiscard]] double u_at(std::size_t a) const { return u0 + static_cast<double>(a) * du; }
    [[nodiscard]] double v_at(std::size_t b) const { return u0 + static_cast<double>(b) * dv; }
    [[nodiscard]] const point_t &corner(std::size_t a, std::size_t b) const { return corners[a * (nv + 1) + b]; }
};

pieces_t make_pieces(const map_surface_t &s, const index_space_t &space)
{
    pieces_t p;
    const std::size_t border = s.rectilinear ? 0 : 1;
    p.u0 = s.rectilinear ? -0.5 : 0.0;
    const double cells_u = static_cast<double>(s.nx - border);
    const double cells_v = static_cast<double>(s.ny - border);
    // Categories: one piece per node, or on a mapped map (whose pieces run
    // from node to node) two, so that each half takes its nearest node.
    // Quadrilaterals do not merge: a mapped map keeps to the piece limit too.
    p.nu = (s.nx - border) * (border + 1);
    p.nv = (s.ny - border) * (border + 1);
    if (!s.rectilinear) {
        p.nu = std::min(p.nu, static_cast<std::size_t>(max_mapped_pieces_per_axis));
        p.nv = std::min(p.nv, static_cast<std::size_t>(max_mapped_pieces_per_axis));
    }
    if (s.kind == map_value_kind_t::real) {
        // Smooth colours: a few pieces per cell on small grids, and no more
        // pieces than half-pixels on large ones (the page shows no more).
        const double per_cell = std::sqrt(target_pieces / static_cast<double>(s.nx * s.ny));
        const auto k = static_cast<double>(std::clamp(static_cast<int>(per_cell), 1, max_subdivision));
        const double limit = s.rectilinear ? max_pieces_per_axis : max_mapped_pieces_per_axis;
        p.nu = static_cast<std::size_t>(std::min(cells_u * k, limit));
        p.nv = static_cast<std::size_t>(std::min(cells_v * k, limit));
    }
    p.du = cells_u / static_cast<double>(p.nu);
    p.dv = cells_v / static_cast<double>(p.nv);
    p.corners.reserve((p.nu + 1) * (p.nv + 1));
    for (std::size_t a = 0; a <= p.nu; ++a) {
        for (std::size_t b = 0; b <= p.nv; ++b) {
            p.corners.push_back(space.position(p.u_at(a), p.v_at(b)));
        }
    }
    return p;
}

// The range the pieces cover along one axis; a mapped map gets a margin, so
// that its outline stays clear of the frame.
range_t extent(const pieces_t &p, bool along_x, bool rectilinear)
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const auto &c : p.corners) {
        if (finite(c.x, c.y)) {
            lo = std::min(lo, along_x ? c.x : c.y);
            hi = std::max(hi, along_x ? c.x : c.y);
        }
    }
    const range_t r = sane({lo, hi});
    const double margin = rectilinear ? 0.0 : mapped_margin * r.span();
    return {r.lo - margin, r.hi + margin};
}

std::vector<std::string> tick_labels(const std::vector<double> &ticks, double step)
{
    std::vector<std::string> labels;
    for (const double v : ticks) {
        labels.push_back(tick_text(v, step));
    }
    return labels;
}

// The range the colours span (see map_surface_t).
range_t colour_scale(const map_surface_t &s, const value_range_t &r)
{
    const double lo = std::isfinite(s.colour_lo) ? s.colour_lo : r.lo;
    double hi = std::isfinite(s.colour_hi) ? s.colour_hi : r.hi;
    if (!std::isfinite(s.colour_hi) && s.colour_span > 0.0) {
        hi = std::min(hi, lo + s.colour_span);
    }
    return sane({lo, hi});
}

// The colour of every value, categories by code, reals by shade.
class palette_t {
public:
    palette_t(const map_surface_t &s, const value_range_t &r) : s_(s), scale_(colour_scale(s, r)) {}

    [[nodiscard]] std::string colour(double v) const
    {
        if (!std::isfinite(v)) {
            return std::string(no_value_colour);
        }
        if (s_.kind != map_value_kind_t::real) {
            return std::string(category_of(s_, static_cast<int>(v)).colour);
        }
        const double t = (v - scale_.lo) / scale_.span();
        return ramp(std::round(std::clamp(t, 0.0, 1.0) * colour_levels) / colour_levels);
    }

    [[nodiscard]] const range_t &scale() const { return scale_; }

private:
    const map_surface_t &s_;
    range_t scale_;
};

// Rectilinear maps: rectangles, one per run of equal colour along x.
void draw_rectilinear_pieces(svg_t &svg, const frame_t &map, const pieces_t &p, const index_space_t &space,
                             const palette_t &palette)
{
    for (std::size_t b = 0; b < p.nv; ++b) {
        const double y0 = map.py(p.corner(0, b).y);
        const double y1 = map.py(p.corner(0, b + 1).y);
        const double vc = 0.5 * (p.v_at(b) + p.v_at(b + 1));
        std::size_t run = 0;
        std::string run_colour = palette.colour(space.value(0.5 * (p.u_at(0) + p.u_at(1)), vc));
        for (std::size_t a = 1; a <= p.nu; ++a) {
            const std::string colour =
                a < p.nu ? palette.colour(space.value(0.5 * (p.u_at(a) + p.u_at(a + 1)), vc)) : std::string();
            if (colour == run_colour) {
                continue;
            }
            const double x0 = map.px(p.corner(run, 0).x);
            const double x1 = map.px(p.corner(a, 0).x);
            // Each rectangle reaches a little into its neighbours, which
            // are drawn over it: at some scales crisp edges round two
            // abutting rectangles apart and leave a white hairline.
            svg.rect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + piece_overlap,
                     std::abs(y1 - y0) + piece_overlap, "fill=\"" + run_colour + "\"");
            run = a;
            run_colour = colour;
        }
    }
}

// Curvilinear maps: every piece the quadrilateral its corners map to, outlined
// in its own colour so that no seam shows between neighbours.
void draw_mapped_pieces(svg_t &svg, const frame_t &map, const pieces_t &p, const index_space_t &space,
                        const palette_t &palette)
{
    for (std::size_t a = 0; a < p.nu; ++a) {
        for (std::size_t b = 0; b < p.nv; ++b) {
            const std::array<point_t, 4> c = {p.corner(a, b), p.corner(a + 1, b), p.corner(a + 1, b + 1),
                                              p.corner(a, b + 1)};
            if (!std::all_of(c.begin(), c.end(), [](const point_t &q) { return finite(q.x, q.y); })) {
                continue;
            }
            const std::string colour =
                palette.colour(space.value(0.5 * (p.u_at(a) + p.u_at(a + 1)), 0.5 * (p.v_at(b) + p.v_at(b + 1))));
            std::vector<std::pair<double, double>> outline;
            for (const auto &q : c) {
                outline.emplace_back(map.px(q.x), map.py(q.y));
            }
            svg.path(outline, true, "fill=\"" + colour + "\" stroke=\"" + colour + "\"");
        }
    }
}

// Contour segments of `level` in the grid cell (i, j), in index space, by
// marching squares; a saddle is resolved by the mean of the four corners.
void contour_cell(const map_surface_t &s, const index_space_t &space, std::size_t i, std::size_t j, double level,
                  std::vector<std::pair<point_t, point_t>> &segments)
{
    // Corners counter-clockwise from (i, j), with their index coordinates.
    const std::array<point_t, 4> at = {{{double(i), double(j)},
                                        {double(i + 1), double(j)},
                                        {double(i + 1), double(j + 1)},
                                        {double(i), double(j + 1)}}};
    const std::array<double, 4> v = {s.value[space.node(i, j)], s.value[space.node(i + 1, j)],
                                     s.value[space.node(i + 1, j + 1)], s.value[space.node(i, j + 1)]};
    if (!std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); })) {
        return;
    }
    std::array<point_t, 4> cross{};
    std::array<bool, 4> crosses{};
    int count = 0;
    for (int e = 0; e < 4; ++e) {
        const int f = (e + 1) % 4;
        crosses[e] = (v[e] >= level) != (v[f] >= level);
        if (crosses[e]) {
            const double t = (level - v[e]) / (v[f] - v[e]);
            cross[e] = {at[e].x + t * (at[f].x - at[e].x), at[e].y + t * (at[f].y - at[e].y)};
            ++count;
        }
    }
    if (count == 2) {
        std::array<point_t, 2> ends{};
        int k = 0;
        for (int e = 0; e < 4; ++e) {
            if (crosses[e]) {
                ends[k++] = cross[e];
            }
        }
        segments.emplace_back(ends[0], ends[1]);
    } else if (count == 4) {
        const bool centre_above = 0.25 * (v[0] + v[1] + v[2] + v[3]) >= level;
        if (centre_above == (v[0] >= level)) {
            // The first corner joins the centre: the line cuts off corners 1 and 3.
            segments.emplace_back(cross[0], cross[1]);
            segments.emplace_back(cross[2], cross[3]);
        } else {
            segments.emplace_back(cross[3], cross[0]);
            segments.emplace_back(cross[1], cross[2]);
        }
    }
}

struct contour_levels_t {
    double step = 0.0;
    std::int64_t first = 0;  // levels first * step .. last * step
    std::int64_t last = -1;
};

// The levels inside both the values' range and the colour scale.
contour_levels_t contour_levels(double step, const value_range_t &r, const range_t &scale)
{
    contour_levels_t levels;
    const double lo = std::max(r.lo, scale.lo);
    const double hi = std::min(r.hi, scale.hi);
    if (!(step > 0.0) || !std::isfinite(step) || !(hi > lo)) {
        return levels;
    }
    while ((hi - lo) / step > max_contour_levels) {
        step *= 2.0;
    }
    levels.step = step;
    levels.first = static_cast<std::int64_t>(std::ceil(lo / step));
    levels.last = static_cast<std::int64_t>(std::floor(hi / step));
    return levels;
}

using polyline_t = std::vector<point_t>;

// The segments of one level joined into polylines where they share an end
// (two cells compute a shared edge's crossing from its two ends, so the ends
// agree to rounding: they are matched on a grid of 1e-7 of a cell).
std::vector<polyline_t> join_segments(const std::vector<std::pair<point_t, point_t>> &segments)
{
    auto key = [](const point_t &p) {
        return std::make_pair(std::llround(p.x * 1e7), std::llround(p.y * 1e7));
    };
    std::multimap<std::pair<long long, long long>, std::size_t> ends;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        ends.emplace(key(segments[k].first), k);
        ends.emplace(key(segments[k].second), k);
    }
    std::vector<bool> used(segments.size(), false);
    // The unused segment with an end at p, turned to start there.
    auto next_from = [&](const point_t &p) -> std::optional<point_t> {
        const auto [lo, hi] = ends.equal_range(key(p));
        for (auto it = lo; it != hi; ++it) {
            if (!used[it->second]) {
                used[it->second] = true;
                const auto &[a, b] = segments[it->second];
                return key(a) == key(p) ? b : a;
            }
        }
        return std::nullopt;
    };
    std::vector<polyline_t> lines;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        if (used[k]) {
            continue;
        }
        used[k] = true;
        std::deque<point_t> line = {segments[k].first, segments[k].second};
        while (const auto p = next_from(line.back())) {
            line.push_back(*p);
        }
        while (const auto p = next_from(line.front())) {
            line.push_front(*p);
        }
        lines.emplace_back(line.begin(), line.end());
    }
    return lines;
}

// A label of the level at the middle of a long line, turned along it and
// kept upright, on a halo of the map's own colours.
void label_contour(svg_t &svg, const std::vector<std::pair<double, double>> &page, const std::string &text,
                   std::vector<std::pair<double, double>> &placed)
{
    double length = 0.0;
    for (std::size_t k = 1; k < page.size(); ++k) {
        length += std::hypot(page[k].first - page[k - 1].first, page[k].second - page[k - 1].second);
    }
    if (!(length >= min_labelled_length)) {
        return;
    }
    double walked = 0.0;
    for (std::size_t k = 1; k < page.size(); ++k) {
        const double dx = page[k].first - page[k - 1].first;
        const double dy = page[k].second - page[k - 1].second;
        const double step = std::hypot(dx, dy);
        if (walked + step >= 0.5 * length && step > 0.0) {
            const double t = (0.5 * length - walked) / step;
            const double x = page[k - 1].first + t * dx;
            const double y = page[k - 1].second + t * dy;
            // Labels of neighbouring lines would overlap where lines crowd.
            const bool crowded = std::any_of(placed.begin(), placed.end(), [&](const auto &q) {
                return std::hypot(q.first - x, q.second - y) < min_label_distance;
            });
            if (crowded || !finite(x, y)) {
                return;
            }
            placed.emplace_back(x, y);
            double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
            if (angle > 90.0) {
                angle -= 180.0;
            } else if (angle < -90.0) {
                angle += 180.0;
            }
            svg.raw("<text x=\"" + num(x) + "\" y=\"" + num(y + 3.5) + "\" transform=\"rotate(" + num(angle) + " " +
                    num(x) + " " + num(y) + ")\" font-size=\"10.5\" text-anchor=\"middle\" fill=\"#111\" "
                    "stroke=\"#ffffff\" stroke-opacity=\"0.75\" stroke-width=\"2.6\" paint-order=\"stroke\">" +
                    escape(text) + "</text>\n");
            return;
        }
        walked += step;
    }
}

void draw_contours(svg_t &svg, const frame_t &map, const map_surface_t &s, const index_space_t &space,
                   const contour_levels_t &levels)
{
    std::vector<std::pair<double, double>> labels;
    for (std::int64_t k = levels.first; k <= levels.last; ++k) {
        const double level = static_cast<double>(k) * levels.step;
        std::vector<std::pair<point_t, point_t>> segments;
        for (std::size_t i = 0; i + 1 < s.nx; ++i) {
            for (std::size_t j = 0; j + 1 < s.ny; ++j) {
                contour_cell(s, space, i, j, level, segments);
            }
        }
        const bool major = k % major_contour_every == 0;
        const std::string style = std::string("fill=\"none\" stroke=\"#111111\" stroke-opacity=\"") +
                                  (major ? "0.8" : "0.45") + "\" stroke-width=\"" + (major ? "1.3" : "0.7") +
                                  "\" stroke-linejoin=\"round\" stroke-linecap=\"round\" data-level=\"" +
                                  format_short(level, 8) + "\"";
        for (const auto &line : join_segments(segments)) {
            std::vector<std::pair<double, double>> page;
            for (const auto &q : line) {
                const point_t p = space.position(q.x, q.y);
                page.emplace_back(map.px(p.x), map.py(p.y));
            }
            svg.path(page, false, style);
            if (major) {
                label_contour(svg, page, format_short(level, 6), labels);
            }
        }
    }
}

// The colour bar of a real quantity, its ticks, the contour levels on it and
// the extremes below it; returns the y below everything it drew.
// The units a colour bar title gives in brackets ("E_def [MeV]" -> "MeV").
std::string_view units_of_label(std::string_view label)
{
    const std::size_t open = label.rfind('[');
    const std::size_t close = label.rfind(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return {};
    }
    return label.substr(open + 1, close - open - 1);
}

double draw_colour_bar(svg_t &svg, double top, const palette_t &palette, const value_range_t &r,
                       const contour_levels_t &levels, std::string_view units)
{
    const range_t scale = palette.scale();
    const frame_t bar{legend_left, top, colour_bar_width, colour_bar_height, {0.0, 1.0}, scale};
    for (int i = 0; i < colour_bar_steps; ++i) {
        const double t0 = static_cast<double>(i) / colour_bar_steps;
        const double t1 = static_cast<double>(i + 1) / colour_bar_steps;
        const double y0 = bar.py(scale.lo + t1 * scale.span());
        svg.rect(bar.left, y0, bar.width, bar.py(scale.lo + t0 * scale.span()) - y0,
                 "fill=\"" + ramp(0.5 * (t0 + t1)) + "\" shape-rendering=\"crispEdges\"");
    }
    for (std::int64_t k = levels.first; k <= levels.last && levels.last - levels.first < 60; ++k) {
        const double y = bar.py(static_cast<double>(k) * levels.step);
        svg.line(bar.left, y, bar.left + bar.width, y,
                 std::string("stroke=\"#111\" stroke-opacity=\"") + (k % major_contour_every == 0 ? "0.8" : "0.4") +
                     "\" stroke-width=\"0.8\"");
    }
    svg.raw("<rect x=\"" + num(bar.left) + "\" y=\"" + num(bar.top) + "\" width=\"" + num(bar.width) +
            "\" height=\"" + num(bar.height) + "\" fill=\"none\" stroke=\"#555\" stroke-width=\"0.8\"/>\n");
    const double step = nice_step(scale.span(), 6);
    for (const double v : ticks(scale, step)) {
        svg.line(bar.left + bar.width, bar.py(v), bar.left + bar.width + 5, bar.py(v),
                 "stroke=\"#555\" stroke-width=\"1\"");
        svg.text(bar.left + bar.width + 9, bar.py(v) + 4.5, tick_text(v, step), "font-size=\"13\" fill=\"#333\"");
    }
    const std::string label_style = "font-size=\"14\" fill=\"#222\"";
    double y = bar.top + bar.height + 24;
    svg.text(legend_left, y, "min " + format_short(r.lo, 6), label_style);
    svg.text(legend_left, y + 20, "max " + format_short(r.hi, 6), label_style);
    y += 40;
    // Saturated ends: said, so that a flat top is not taken for data.
    if (r.hi > scale.hi) {
        svg.text(legend_left, y, "saturated above " + format_short(scale.hi, 4), label_style);
        y += 20;
    }
    if (r.lo < scale.lo) {
        svg.text(legend_left, y, "saturated below " + format_short(scale.lo, 4), label_style);
        y += 20;
    }
    if (levels.last >= levels.first) {
        std::string every = "contours every " + format_short(levels.step, 6);
        if (!units.empty()) {
            every += " " + std::string(units);
        }
        svg.text(legend_left, y, every, label_style);
        y += 20;
    }
    return y + 4;
}

// The marks of --marks: paths as white-cased lines, minima as discs, saddles
// as crosses, each labelled; clipped to the map like the contours.
void draw_marks(svg_t &svg, const frame_t &map, const map_surface_t &s)
{
    constexpr double mark_size = 6.0;
    constexpr std::string_view path_colour = "#e8308c";
    for (const auto &line : s.lines) {
        std::vector<std::pair<double, double>> page;
        for (std::size_t k = 0; k < line.x.size() && k < line.y.size(); ++k) {
            page.emplace_back(map.px(line.x[k]), map.py(line.y[k]));
        }
        svg.path(page, false, "fill=\"none\" stroke=\"white\" stroke-width=\"4\" stroke-linejoin=\"round\"");
        svg.path(page, false,
                 "fill=\"none\" stroke=\"" + std::string(path_colour) + "\" stroke-width=\"2\" stroke-linejoin=\"round\"");
    }
    for (const auto &m : s.marks) {
        const double x = map.px(m.x);
        const double y = map.py(m.y);
        if (m.saddle) {
            for (const double sign : {-1.0, 1.0}) {
                svg.line(x - mark_size, y - sign * mark_size, x + mark_size, y + sign * mark_size,
                         "stroke=\"white\" stroke-width=\"4.5\"");
                svg.line(x - mark_size, y - sign * mark_size, x + mark_size, y + sign * mark_size,
                         "stroke=\"#d62728\" stroke-width=\"2.2\"");
            }
        } else {
            svg.circle(x, y, mark_size * 0.8, "fill=\"white\" stroke=\"#111\" stroke-width=\"1.8\"");
        }
        svg.text(x + mark_size + 3, y - mark_size, m.label,
                 "font-size=\"13\" font-weight=\"bold\" fill=\"#111\" stroke=\"white\" stroke-width=\"3\" "
                 "paint-order=\"stroke\"");
    }
}

}  // namespace

std::string render_colour_map_svg(const map_surface_t &s)
{
    svg_t svg;
    const double page_height = title_height + map_height + margin_bottom;
    begin_page(svg, page_width, page_height, s.title);
    svg.text(margin_left, 32, s.title, "font-size=\"20\" font-weight=\"bold\" fill=\"#111\"");
    svg.text(margin_left, 58, s.subtitle, "font-size=\"14\" fill=\"#444\"");
    if (s.nx < 2 || s.ny < 2 || s.x.size() != s.nx * s.ny || s.y.size() != s.x.size() ||
        s.value.size() != s.x.size()) {
        svg.text(margin_left, title_height + 20, "no grid of at least 2 x 2 points to draw",
                 "font-size=\"15\" fill=\"#222\"");
        svg.raw("</svg>\n");
        return svg.str();
    }

    const index_space_t space(s);
    const pieces_t pieces = make_pieces(s, space);
    const frame_t map{margin_left, title_height, map_width, map_height, extent(pieces, true, s.rectilinear),
                      extent(pieces, false, s.rectilinear)};
    const value_range_t values = range_of(s);
    const palette_t palette(s, values);
    const contour_levels_t levels =
        s.kind == map_value_kind_t::real ? contour_levels(s.contour_step, values, palette.scale()) : contour_levels_t{};

    svg.raw("<g id=\"axes\">\n");
    const double x_step = nice_step(map.x.span(), 8);
    const double y_step = nice_step(map.y.span(), 8);
    const auto x_ticks = ticks(map.x, x_step);
    draw_frame(svg, map, x_ticks, tick_labels(x_ticks, x_step), ticks(map.y, y_step), y_step, s.x_label,
               s.y_label);
    svg.raw("</g>\n");

    // The pieces over the grid lines, clipped to the frame, then the frame
    // once more around them.
    svg.raw("<clipPath id=\"map-clip\"><rect x=\"" + num(map.left) + "\" y=\"" + num(map.top) + "\" width=\"" +
            num(map.width) + "\" height=\"" + num(map.height) + "\"/></clipPath>\n");
    svg.raw(std::string("<g id=\"map\" clip-path=\"url(#map-clip)\"") +
            (s.rectilinear ? " shape-rendering=\"crispEdges\"" : " stroke-width=\"0.6\" stroke-linejoin=\"round\"") +
            ">\n");
    if (s.rectilinear) {
        draw_rectilinear_pieces(svg, map, pieces, space, palette);
    } else {
        draw_mapped_pieces(svg, map, pieces, space, palette);
    }
    svg.raw("</g>\n<g id=\"contours\" clip-path=\"url(#map-clip)\">\n");
    draw_contours(svg, map, s, space, levels);
    svg.raw("</g>\n");
    if (!s.marks.empty() || !s.lines.empty()) {
        svg.raw("<g id=\"marks\" clip-path=\"url(#map-clip)\">\n");
        draw_marks(svg, map, s);
        svg.raw("</g>\n");
    }
    svg.raw("<rect x=\"" + num(map.left) + "\" y=\"" + num(map.top) + "\" width=\"" + num(map.width) +
            "\" height=\"" + num(map.height) + "\" fill=\"none\" stroke=\"" + std::string(axis_colour) +
            "\" stroke-width=\"1.2\"/>\n");

    // Legend: the categories present with their counts, or the colour bar.
    svg.raw("<g id=\"legend\">\n");
    svg.text(legend_left, title_height + 4, s.value_label, "font-size=\"15\" font-weight=\"bold\" fill=\"#222\"");
    double y = title_height + 24;
    auto swatch = [&](std::string_view colour, const std::string &label) {
        svg.rect(legend_left, y, legend_swatch, legend_swatch,
                 "fill=\"" + std::string(colour) + "\" stroke=\"#555\" stroke-width=\"0.8\"");
        svg.text(legend_left + legend_swatch + 10, y + 14, label, "font-size=\"14\" fill=\"#222\"");
        y += legend_line;
    };
    if (s.kind != map_value_kind_t::real) {
        for (const auto &[k, n] : values.counts) {
            const category_t category = category_of(s, k);
            const std::string label = category.label == "other status" ? std::to_string(k) + "  other status"
                                                                       : std::string(category.label);
            swatch(category.colour, label + "  (" + std::to_string(n) + ")");
        }
    } else if (std::isfinite(values.lo)) {
        y = draw_colour_bar(svg, y, palette, values, levels, units_of_label(s.value_label));
    }
    if (values.no_value > 0) {
        swatch(no_value_colour, s.no_value_reason + "  (" + std::to_string(values.no_value) + ")");
    }
    if (values.unplaced > 0) {
        // A mapped map places a node by its values along x and y; a node
        // without them (a failed shape has no moments) has no place.
        svg.text(legend_left, y + 14, "not drawn, no position  (" + std::to_string(values.unplaced) + ")",
                 "font-size=\"14\" fill=\"#222\"");
    }
    svg.raw("</g>\n</svg>\n");
    return svg.str();
}

}  // namespace vorn_tool
