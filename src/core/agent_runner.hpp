#pragma once

#include "core/agent.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace vornix {

struct RunOptions {
  // With the tray and the window (separate programs, see companion_program), or headless.
  bool desktop = false;
  // The start's own arguments (sign-in links among them): offered to the user, or handed to the
  // agent that already runs.
  std::vector<std::string> arguments;
  // How long a hidden window's process stays before it is ended.
  std::chrono::milliseconds window_linger = std::chrono::minutes{1};
};

// Runs the agent until SIGINT, SIGTERM or a "quit" from a client, and answers the exit code.
// One agent runs per data folder: when one already does, a desktop start hands it the arguments
// (it shows its window and offers the links) and ends with 0, or with 1 when it did not answer;
// a headless start ends with ipc::AgentExit::another_agent_runs. A socket path too long for the
// system ends it with ipc::AgentExit::socket_path_too_long before anything is made.
int run_agent(AgentOptions options, RunOptions run);

}  // namespace vornix
