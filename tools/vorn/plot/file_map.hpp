// `vorn plot FILE`: the colour map of one quantity of an existing scan file
// over two of its axes.  The points must form a grid over two parameters
// once the others are fixed (--where); the picture's axes are those two
// parameters or any two quantities of the file (Q20 and Q30, say), which then
// map the grid onto a curvilinear one.
#ifndef VORN_TOOL_PLOT_FILE_MAP_HPP
#define VORN_TOOL_PLOT_FILE_MAP_HPP

#include "plot/colour_map.hpp"
#include "plot/scan_table.hpp"

#include <string>
#include <vector>

namespace vorn_tool {

struct file_map_request_t {
    std::string path;                // the scan file, for the subtitle
    std::string x;                   // column along x (default: the first grid parameter)
    std::string y;                   // column along y (default: the second)
    std::vector<std::string> where;  // NAME=VALUE: keep the points where NAME has VALUE
    std::string value;               // column drawn (default: e_deformation when present, else status)
    std::string contour_step;        // > 0, or 0 for none (default: 1 for energies in MeV, else none)
    std::string colour_range;        // LO:HI, either may be empty (default: the values', 30 MeV for energies)
    std::string reduce;              // "min": the value minimised over the parameters beyond the map's two
    std::string marks;               // a vorn pes --format json analysis drawn over the map
};

// The surface to draw, or a usage_error that says what is ambiguous or absent.
map_surface_t build_file_map(const scan_table_t &table, const file_map_request_t &request);

}  // namespace vorn_tool

#endif  // VORN_TOOL_PLOT_FILE_MAP_HPP
