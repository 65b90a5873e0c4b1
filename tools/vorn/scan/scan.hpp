// `vorn scan`: many shapes in one run, computed on all cores, written in
// order as CSV, JSON Lines or HDF5, resumable and splittable into shards.
#ifndef VORN_TOOL_SCAN_HPP
#define VORN_TOOL_SCAN_HPP

#include "scan/definition.hpp"

namespace vorn_tool {

// Checks the whole request, then runs it.  Returns the exit code; throws
// usage_error or io_error.
int run_scan(const scan_options_t &options);

}  // namespace vorn_tool

#endif  // VORN_TOOL_SCAN_HPP
