#pragma once

#include "cli/command_line_session.hpp"
#include "ipc/agent_socket_client.hpp"

namespace vornix {

// `login` and `logout` while an agent runs: through the agent, so that it takes the new session
// at once and nothing it holds is overwritten behind its back. The agent writes its own lines
// ("[IPC] login attempt ..."); these print only the outcome. Exit codes as for the command line's
// own sign-in and sign-out.
int log_in_through_agent(ipc::AgentSocketClient& agent, const CommandLineLogin& login);
int log_out_through_agent(ipc::AgentSocketClient& agent);

}  // namespace vornix
