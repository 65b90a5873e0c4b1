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
    // The grid must have two axes; `column` is the quantity drawn.  With
    // `x` or `y` (else nullptr) that quantity is the position along the
    // axis instead of the grid parameter: the map becomes curvilinear.
    scan_map_t(const scan_definition_t &def, const scalar_column_t &column, const scalar_column_t *x = nullptr,
               const scalar_column_t *y = nullptr);

    // Records the points of a chunk.
    void add(const std::vector<point_result_t> &points);

    // A complete, standalone SVG document with axes, their labels and a
    // legend (categories with their counts, or a colour bar).
    [[nodiscard]] std::string render_svg() const;

private:
    [[nodiscard]] std::string nucleus_text() const;

    const scan_definition_t &def_;
    const scalar_column_t &column_;
    const scalar_column_t *x_;
    const scalar_column_t *y_;
    std::vector<double> values_;  // first axis slowest, NaN where there is no value
    std::vector<double> xs_;      // positions along x when x_ is given, else empty
    std::vector<double> ys_;
};

}  // namespace vorn_tool

#endif  // VORN_TOOL_PLOT_SCAN_MAP_HPP
