// How the pictures name a quantity of a scan: its symbol and units, for axis
// titles and colour bars ("Q20 [b]", "E_def [MeV]"), and the contour step a
// map of it gets by default.
#ifndef VORN_TOOL_PLOT_QUANTITIES_HPP
#define VORN_TOOL_PLOT_QUANTITIES_HPP

#include "plot/colour_map.hpp"

#include <string>
#include <string_view>

namespace vorn_tool {

struct quantity_label_t {
    std::string symbol;  // "E_def"; the column name for quantities the tool does not know
    std::string units;   // "MeV"; empty for dimensionless ones
};

// The symbol and units of a scan column: from the tool's table for the
// columns the tool writes, else from `units` and `long_name` when the file
// carries them (HDF5 attributes).
quantity_label_t describe_quantity(std::string_view column, std::string_view units = {},
                                   std::string_view long_name = {});

// "symbol [units]", or the symbol alone.
std::string axis_title(const quantity_label_t &q);

// Contour lines of a map by default: every 1 MeV for energies, none for the
// rest (give --contour-step).
double default_contour_step(const quantity_label_t &q);

// How far above its lowest value the colour scale of a map reaches by
// default: 30 MeV for energies (a fission barrier of the liquid drop is 5 to
// 15 MeV high, so valleys, saddle and the descent beyond show in full while
// the compact high ground saturates), no limit (0) for other quantities.
double default_colour_span(const quantity_label_t &q);

// How a map colours a column: the library's status codes (status,
// observables_status, energy_status) and the neck flag as categories, every
// other column (heavy_side's -1, 0, 1 too) on the colour scale.
map_value_kind_t map_kind_of(std::string_view column);

// "Z = 92, N = 144, LSD, r0 = 1.21725 fm": the nucleus and model of an
// energy map, for its subtitle.  `model` is the scan's name of it (lsd, ms).
std::string nucleus_caption(const std::string &protons, const std::string &neutrons, const std::string &model,
                            const std::string &r0);

// The same from a scan's definition text ("...; protons 92; neutrons 144;
// model lsd; r0 1.21725; ..."), or empty when it names no nucleus.
std::string nucleus_caption_of_definition(const std::string &definition);

}  // namespace vorn_tool

#endif  // VORN_TOOL_PLOT_QUANTITIES_HPP
