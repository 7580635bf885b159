#pragma once

namespace vornix::ipc {

// Exit codes that the agent and every verb of the command line share, beside 0 (done), 1 (failed),
// 2 (a usage error) and status's own 3 and 4. A service manager tells them apart: neither is
// mended by starting again.
enum class AgentExit : int {
  // The agent's socket would have a path longer than a local socket's address holds: a profile
  // name (VORNIX_PROFILE) or a runtime folder too long.
  socket_path_too_long = 5,
  // Another process holds the data folder's lock: an agent, or a verb that edits the settings.
  // For a verb, also that no agent answers on this session's socket.
  another_agent_runs = 6,
};

}  // namespace vornix::ipc
