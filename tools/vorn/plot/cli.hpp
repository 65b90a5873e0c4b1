// The plot subcommands: pictures drawn from files the tool wrote.  The
// pictures drawn while computing (radius-grid --plot, scan --plot) are options
// of those subcommands; their renderers live beside this file.
#ifndef VORN_TOOL_PLOT_CLI_HPP
#define VORN_TOOL_PLOT_CLI_HPP

#include "common/options.hpp"

#include <CLI/CLI.hpp>

namespace vorn_tool {

// Adds every plot subcommand to `app`; the one named sets `action`.  `action`
// must outlive the parse.
void register_plot_commands(CLI::App &app, command_action_t &action);

}  // namespace vorn_tool

#endif  // VORN_TOOL_PLOT_CLI_HPP
