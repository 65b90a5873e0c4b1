// The single-shape subcommands: radius-grid, shape, profile, radius, neck,
// coefficients, observables and optimum.  Each computes one shape with one
// library call and writes its report as a table, CSV or JSON.
#ifndef VORN_TOOL_SHAPE_CLI_HPP
#define VORN_TOOL_SHAPE_CLI_HPP

#include "common/options.hpp"

#include <CLI/CLI.hpp>

namespace vorn_tool {

// The subcommand run when none is named: the tool's main job.
inline constexpr const char *default_subcommand = "radius-grid";

// Adds every single-shape subcommand to `app`; the one named sets `action`.
// `action` must outlive the parse.
void register_shape_commands(CLI::App &app, command_action_t &action);

}  // namespace vorn_tool

#endif  // VORN_TOOL_SHAPE_CLI_HPP
