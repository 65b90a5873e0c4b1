// The surface subcommands: `vorn pes FILE` analyses a potential-energy
// surface on a grid (minima, saddles, paths, barriers; docs/pes.md), and
// `vorn barrier` computes the liquid-drop surface of a nucleus on a default
// grid and prints its fission barrier.
#ifndef VORN_TOOL_PES_CLI_HPP
#define VORN_TOOL_PES_CLI_HPP

#include "common/options.hpp"

#include <CLI/CLI.hpp>

namespace vorn_tool {

void register_pes_commands(CLI::App &app, command_action_t &action);

}  // namespace vorn_tool

#endif  // VORN_TOOL_PES_CLI_HPP
