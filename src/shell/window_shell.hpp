#pragma once

#include "lib/agent.hpp"

#include <string>
#include <vector>

namespace vornix::shell {

// Whether a window could be shown: a graphical session's display is named in the environment.
bool display_available();

// Runs the agent with its window and tray until "Quit" or SIGTERM/SIGINT and answers the exit
// code. `arguments` are the start's own (sign-in links among them); when another agent already
// runs, they are handed to it, it shows its window, and this start ends at once.
int run_window_shell(int& argc, char** argv, AgentOptions options, std::vector<std::string> arguments);

}  // namespace vornix::shell
