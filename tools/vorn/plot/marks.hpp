// The marks of `vorn plot --marks pes.json`: the minima, saddles and paths of
// a `vorn pes --format json` analysis, placed on the picture's two axes.
// A point is placed by its coordinate of that name (a grid axis) or by its
// field of that name (q20, q30).
#ifndef VORN_TOOL_PLOT_MARKS_HPP
#define VORN_TOOL_PLOT_MARKS_HPP

#include "plot/colour_map.hpp"

#include <string>

namespace vorn_tool {

// Adds the analysis in `path` to the surface's marks and lines; a usage_error
// when the file is no analysis or its points lack the axis `x` or `y`.
void add_pes_marks(const std::string &path, const std::string &x, const std::string &y, map_surface_t &surface);

}  // namespace vorn_tool

#endif  // VORN_TOOL_PLOT_MARKS_HPP
