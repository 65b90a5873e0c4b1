// A scan file (or any CSV grid) read as a surface for the analysis: the grid
// axes and their values, the energy column (a failed shape, status != 0, a
// wall) and, where the file has them, q20, q30, the neck radius and the
// inertia tensor's columns m_<a>_<b>.
#ifndef VORN_TOOL_PES_SURFACE_TABLE_HPP
#define VORN_TOOL_PES_SURFACE_TABLE_HPP

#include "plot/scan_table.hpp"

#include <vorn_surface.hpp>

#include <string>
#include <vector>

namespace vorn_tool {

struct surface_request_t {
    std::string energy;             // column (default: e_deformation, else e_total)
    std::vector<std::string> axes;  // columns (default: the shape parameters that vary)
    bool inertia = false;           // read the m_<a>_<b> columns (refused when absent)
};

struct table_surface_t {
    vorn_surface_mod::surface_t surface;
    std::string energy;       // the column used
    std::string energy_units; // "MeV" for the tool's energies, else the file's or empty
    std::size_t walls = 0;    // grid points without an energy
};

table_surface_t surface_from_table(const scan_table_t &table, const surface_request_t &request);

// The names of the inertia columns of a surface over `axes`, i <= j: m_c_c, m_c_a4, m_a4_a4.
std::vector<std::string> inertia_columns(const std::vector<std::string> &axes);

}  // namespace vorn_tool

#endif  // VORN_TOOL_PES_SURFACE_TABLE_HPP
