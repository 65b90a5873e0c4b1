// The colour map of one quantity over a two-dimensional family of shapes, as
// a fission paper shows a potential-energy surface: filled colours on the
// perceptually uniform viridis scale, contour lines at fixed steps, a colour
// bar with the quantity's units, and axes that may be the grid's own
// parameters or any quantity mapped over them (Q20 in barn against Q30, say).
//
// The data are nodes (i, j) of a grid in index space, each with a position on
// the page's two axes and a value.  When the positions are the grid's own
// parameters the map is rectilinear; otherwise each cell is the quadrilateral
// the positions map it to.  Colours between nodes are interpolated bilinearly
// in index space and contour lines are found there by marching squares, then
// mapped, so both follow a curvilinear grid exactly as they follow a
// rectilinear one.  Used by `vorn plot` and `vorn scan --plot`.
#ifndef VORN_TOOL_PLOT_COLOUR_MAP_HPP
#define VORN_TOOL_PLOT_COLOUR_MAP_HPP

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace vorn_tool {

// Points and lines drawn over the map (vorn plot --marks): positions in the
// page's two quantities, as the map's x and y.
struct map_mark_t {
    double x = 0.0;
    double y = 0.0;
    bool saddle = false;  // a saddle (cross), else a minimum (disc)
    std::string label;
};
struct map_line_t {
    std::vector<double> x;
    std::vector<double> y;
    std::string label;
};

// How the values read: a colour scale for reals, categories for the library's
// status codes and for 0/1 flags.
enum class map_value_kind_t { real, status, flag };

struct map_surface_t {
    std::size_t nx = 0;  // nodes along the first index axis (drawn along x when rectilinear)
    std::size_t ny = 0;  // nodes along the second
    // Node (i, j) is entry i * ny + j.  A non-finite position leaves the node
    // off the page; a non-finite value marks a node without a value.
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> value;
    bool rectilinear = true;  // x depends on i only, y on j only

    map_value_kind_t kind = map_value_kind_t::real;
    bool star_convexity = false;  // a status of the shape pipeline (0 then means star-convex too)

    std::string title;         // first line, bold
    std::string subtitle;      // second line: sizes, fixed parameters
    std::string x_label;       // axis titles with units: "Q20 [b]"
    std::string y_label;
    std::string value_label;   // colour bar title with units: "E_def [MeV]"
    std::string no_value_reason = "no value";  // legend text of the nodes without a value

    double contour_step = 0.0;  // > 0: a contour line at every multiple of it

    // The colour scale of a real quantity: from colour_lo to colour_hi where
    // they are finite, else from the lowest value to the highest, or to
    // colour_span above the lowest when that is > 0 (an energy surface is
    // read near its valleys and barriers; the mountains saturate).  Values
    // beyond the scale take its end colours; contour lines stay within it.
    double colour_lo = std::numeric_limits<double>::quiet_NaN();
    double colour_hi = std::numeric_limits<double>::quiet_NaN();
    double colour_span = 0.0;

    std::vector<map_mark_t> marks;  // drawn over the contours, in group "marks"
    std::vector<map_line_t> lines;
};

// A standalone SVG document: groups "axes", "map", "contours" and "legend".
std::string render_colour_map_svg(const map_surface_t &surface);

}  // namespace vorn_tool

#endif  // VORN_TOOL_PLOT_COLOUR_MAP_HPP
