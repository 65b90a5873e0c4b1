// What `vorn pes` prints: a table for reading, the library's JSON, and the
// paths as CSV (one row per point, for plotting or further analysis).
#ifndef VORN_TOOL_PES_REPORT_HPP
#define VORN_TOOL_PES_REPORT_HPP

#include "pes/surface_table.hpp"

#include <vorn_surface.hpp>

#include <string>

namespace vorn_tool {

std::string pes_table(const std::string &path, const table_surface_t &s, const vorn_surface_mod::analysis_t &a);

// path,step,<axes>,energy[,q20][,q30]
std::string pes_paths_csv(const table_surface_t &s, const vorn_surface_mod::analysis_t &a);

}  // namespace vorn_tool

#endif  // VORN_TOOL_PES_REPORT_HPP
