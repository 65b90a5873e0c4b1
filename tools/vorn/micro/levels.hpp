// `vorn levels`: the Woods-Saxon single-particle levels of one kind of nucleon
// in a shape, with their BCS occupations, Fermi level and gap; along a path
// of one parameter (--along c=0.8:1.8:41) the levels of every point, and a
// Nilsson diagram of them (--plot).
#ifndef VORN_TOOL_MICRO_LEVELS_HPP
#define VORN_TOOL_MICRO_LEVELS_HPP

#include "common/options.hpp"

#include <CLI/CLI.hpp>

namespace vorn_tool {

// Adds `levels` to `app`; when it is named it sets `action`.
void register_micro_commands(CLI::App &app, command_action_t &action);

}  // namespace vorn_tool

#endif  // VORN_TOOL_MICRO_LEVELS_HPP
