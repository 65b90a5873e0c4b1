#include "plot/cli.hpp"

namespace vorn_tool {

// No plot subcommand yet: the family's place for drawing existing files.
void register_plot_commands(CLI::App & /*app*/, command_action_t & /*action*/)
{
}

}  // namespace vorn_tool
