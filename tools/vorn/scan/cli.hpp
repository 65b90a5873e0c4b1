// The scan subcommands: `vorn scan`, many shapes in one run (docs/scan.md).
#ifndef VORN_TOOL_SCAN_CLI_HPP
#define VORN_TOOL_SCAN_CLI_HPP

#include "common/options.hpp"
#include "scan/definition.hpp"

#include <CLI/CLI.hpp>

namespace vorn_tool {

// Adds every scan subcommand to `app`; the one named sets `action`.  `action`
// must outlive the parse.
void register_scan_commands(CLI::App &app, command_action_t &action);

// The options of `vorn scan`, read into `options`: also used to rebuild a
// scan from the items of its definition (vorn merge).
void add_scan_options(CLI::App *scan, scan_options_t *options);

}  // namespace vorn_tool

#endif  // VORN_TOOL_SCAN_CLI_HPP
