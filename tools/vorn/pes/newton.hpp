// Newton refinement of the stationary points of a scanned liquid-drop
// surface on the library's own energy: when the scan's definition names the
// nucleus and model and the analysed column is e_deformation, each minimum
// and saddle the quadratic fit placed is moved to where the gradient of
// vorn_compute_energy vanishes (central differences of the energy, which is
// the function the grid sampled), the other shape parameters at their fixed
// values.  A search that does not converge, leaves the grid cell, or lands on
// a stationary point of another kind keeps the fit's answer.
#ifndef VORN_TOOL_PES_NEWTON_HPP
#define VORN_TOOL_PES_NEWTON_HPP

#include "common/support.hpp"
#include "pes/surface_table.hpp"

#include <vorn_surface.hpp>

namespace vorn_tool {

// Returns how many points the search moved.
std::size_t refine_on_library_energy(const scan_table_t &table, const table_surface_t &surface,
                                     vorn_surface_mod::analysis_t &analysis);

// The same for a surface of the nucleus' energy over the shape parameters at
// `axis_slots` of the vector `params` (the others fixed at their values).
std::size_t refine_on_library_energy(const nucleus_t &nucleus, const std::vector<double> &params,
                                     const std::vector<std::size_t> &axis_slots,
                                     const vorn_surface_mod::surface_t &surface,
                                     vorn_surface_mod::analysis_t &analysis);

}  // namespace vorn_tool

#endif  // VORN_TOOL_PES_NEWTON_HPP
