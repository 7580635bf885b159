#pragma once

#include "common/result.hpp"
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

  // Reads the settings, lets `change` edit them and saves them back.
  template <class Change>
  Result<nlohmann::ordered_json> change_settings(Change change) {
    auto settings = command("get_settings", nlohmann::json::object());
    if (!settings) return settings;
    change(*settings);
    return command("save_settings", {{"settings", nlohmann::json(*settings)}});
  }

 private:
  ipc::AgentSocketClient& agent_;
  std::uint64_t next_id_ = 1;
};

}  // namespace vornix
