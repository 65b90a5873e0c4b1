// Colour map of one output over a two-parameter grid scan: by default the
// status, so that a user sees at a glance where the shapes are valid and
// star-convex and why the others fail.
#ifndef VORN_TOOL_PLOT_SCAN_MAP_HPP
#define VORN_TOOL_PLOT_SCAN_MAP_HPP

#include "scan/definition.hpp"
#include "scan/point.hpp"

#include <string>
#include <vector>

namespace vorn_tool {

class scan_map_t {
public:
    // The grid must have two axes; `column` is the quantity drawn.
    scan_map_t(const scan_definition_t &def, const scalar_column_t &column);

    // Records the points of a chunk.
    void add(const std::vector<point_result_t> &points);

    // A complete, standalone SVG document with axes, their labels and a
    // legend (categories with their counts, or a colour bar).
    [[nodiscard]] std::string render_svg() const;

private:
    const scan_definition_t &def_;
    const scalar_column_t &column_;
    std::vector<double> values_;  // first axis slowest, NaN where there is no value
};

}  // namespace vorn_tool

#endif  // VORN_TOOL_PLOT_SCAN_MAP_HPP
