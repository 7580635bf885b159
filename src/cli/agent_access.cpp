#include "cli/agent_access.hpp"

#include "cli/failed_with_reason.hpp"
#include "ipc/agent_exit.hpp"
#include "ipc/private_runtime_folder.hpp"

#include <optional>
#include <string>
#include <utility>

namespace vornix {

namespace {

VerbRefusal refused(const std::string& reason, int exit_code = 1) {
  failed(reason);
  return VerbRefusal{exit_code};
}

// The running agent, when one listens on this session's socket. A runtime folder that cannot be
// used has no agent in it.
Result<std::optional<ipc::AgentSocketClient>> connect_to_running_agent() {
  const auto folder = ipc::private_runtime_folder();
  if (!folder) return success(std::optional<ipc::AgentSocketClient>{});
  return ipc::AgentSocketClient::connect(ipc::agent_socket_path(*folder));
}

}  // namespace

AgentAccess reach_agent_or_lock(const std::filesystem::path& data_dir) {
  if (auto problem = ipc::agent_socket_path_problem()) {
    return refused(*problem, static_cast<int>(ipc::AgentExit::socket_path_too_long));
  }
  auto agent = connect_to_running_agent();
  if (!agent) return refused(agent.error());
  if (*agent) return std::move(**agent);
  auto lock = ipc::InstanceLock::acquire(data_dir);
  if (!lock) return refused(lock.error());
  if (*lock) return std::move(**lock);
  return refused("another agent (or vornix-agent command) is using " + data_dir.string() +
                     " and no agent answers on this session's socket (was the agent started with "
                     "another XDG_RUNTIME_DIR?); nothing was read or changed",
                 static_cast<int>(ipc::AgentExit::another_agent_runs));
}

}  // namespace vornix
