#pragma once

#include "vocabulary/result.hpp"
#include "ipc/agent_socket_client.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

namespace vornix {

// The running agent's commands, one call after the other, as the command line makes them.
class RunningAgentCalls {
 public:
  explicit RunningAgentCalls(ipc::AgentSocketClient& agent) : agent_{agent} {}

  Result<nlohmann::ordered_json> command(std::string_view name, const nlohmann::json& arguments);

  // Changes only the settings that `changes` names (JSON keys as in get_settings), so that the
  // others keep whatever the agent holds when it applies them.
  Result<nlohmann::ordered_json> change_settings(const nlohmann::json& changes) {
    return command("change_settings", {{"changes", changes}});
  }

 private:
  ipc::AgentSocketClient& agent_;
  std::uint64_t next_id_ = 1;
};

}  // namespace vornix
