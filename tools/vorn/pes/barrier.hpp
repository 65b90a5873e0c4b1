// `vorn barrier --protons Z --neutrons N [--model lsd|ms]`: the liquid-drop
// fission barrier for users who want the number.  The deformation energy is
// computed in-process on a default (c, a4) grid at a3 = 0, from compact
// oblate shapes past the saddle of every heavy nucleus, and analysed as
// `vorn pes` does, the fission path ending on the grid's far edge in c.
#ifndef VORN_TOOL_PES_BARRIER_HPP
#define VORN_TOOL_PES_BARRIER_HPP

#include "common/options.hpp"

#include <CLI/CLI.hpp>

namespace vorn_tool {

void add_barrier_command(CLI::App &app, command_action_t &action);

}  // namespace vorn_tool

#endif  // VORN_TOOL_PES_BARRIER_HPP
