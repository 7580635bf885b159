#include "cli/running_agent_calls.hpp"

#include "ipc/client_message.hpp"

#include <chrono>

namespace vornix {

namespace {

// Long enough for the backend's own time limits inside the agent.
constexpr auto call_limit = std::chrono::seconds{90};

}  // namespace

Result<nlohmann::ordered_json> RunningAgentCalls::command(std::string_view name, const nlohmann::json& arguments) {
  const std::uint64_t id = next_id_++;
  return agent_.call(id, ipc::command_call_line(id, name, arguments), call_limit);
}

}  // namespace vornix
