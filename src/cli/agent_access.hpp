#pragma once

#include "ipc/agent_socket_client.hpp"
#include "ipc/instance_lock.hpp"

#include <filesystem>
#include <variant>

namespace vornix {

// A verb's exit code whose reason is on standard error already.
struct VerbRefusal {
  int exit_code;
};

// What a verb works through: the agent that runs for this user and profile, reached on its
// socket; or, when none runs, the data folder's lock, which the verb holds while it reads or
// edits the settings and the credential store itself, so that no agent starts on them meanwhile.
using AgentAccess = std::variant<ipc::AgentSocketClient, ipc::InstanceLock, VerbRefusal>;

// Refused when the socket's path is too long for the system (ipc::AgentExit::
// socket_path_too_long); when the process at the socket is another user's, or the lock cannot be
// opened (1); or when another process holds the lock but no agent answers on this session's
// socket (ipc::AgentExit::another_agent_runs): an agent started with another XDG_RUNTIME_DIR, one
// still starting, or another verb at work. Editing the files then would go behind its back.
AgentAccess reach_agent_or_lock(const std::filesystem::path& data_dir);

}  // namespace vornix
