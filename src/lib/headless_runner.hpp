#pragma once

#include "lib/agent.hpp"

namespace vornix {

// Runs the agent without window or tray until SIGINT or SIGTERM. Answers the exit code.
int run_headless(AgentOptions options);

}  // namespace vornix
