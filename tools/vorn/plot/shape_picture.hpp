// Picture of a shape for slides: the meridian cross-section in its
// star-convex placement (equal axis scales) above R(theta) against theta.
#ifndef VORN_TOOL_PLOT_SHAPE_PICTURE_HPP
#define VORN_TOOL_PLOT_SHAPE_PICTURE_HPP

#include "shape/commands.hpp"

#include <string>

namespace vorn_tool {

// A complete, standalone SVG document.  Non-finite values are left out of the
// drawing rather than written into coordinates.
std::string render_shape_svg(const plot_data_t &data);

}  // namespace vorn_tool

#endif  // VORN_TOOL_PLOT_SHAPE_PICTURE_HPP
