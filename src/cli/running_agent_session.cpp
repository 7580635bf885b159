#include "cli/running_agent_session.hpp"

#include "cli/failed_with_reason.hpp"
#include "cli/terminal_password.hpp"
#include "ipc/client_message.hpp"

#include <chrono>
#include <iostream>
#include <string>

namespace vornix {

namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;

// Long enough for the backend's own time limits inside the agent.
constexpr auto call_limit = 90s;

// The running agent's commands, one call after the other.
class RunningAgent {
 public:
  explicit RunningAgent(ipc::AgentSocketClient& agent) : agent_{agent} {}

  Result<ordered_json> command(std::string_view name, const nlohmann::json& arguments) {
    const std::uint64_t id = next_id_++;
    return agent_.call(id, ipc::command_call_line(id, name, arguments), call_limit);
  }

  // Reads the settings, lets `change` edit them and saves them back.
  template <class Change>
  Result<ordered_json> change_settings(Change change) {
    auto settings = command("get_settings", nlohmann::json::object());
    if (!settings) return settings;
    change(*settings);
    return command("save_settings", {{"settings", nlohmann::json(*settings)}});
  }

 private:
  ipc::AgentSocketClient& agent_;
  std::uint64_t next_id_ = 1;
};

}  // namespace

int log_in_through_agent(ipc::AgentSocketClient& agent, const CommandLineLogin& login) {
  RunningAgent calls{agent};
  const auto password = read_password("Password: ");
  if (!password) return failed("no password given");
  if (login.backend_url) {
    const auto saved = calls.change_settings(
        [&login](ordered_json& settings) { settings["vornixBackendUrl"] = *login.backend_url; });
    if (!saved) return failed("the running agent did not take the backend URL: " + saved.error());
  }
  const auto signed_in = calls.command("login", {{"email", login.email}, {"password", *password}});
  if (!signed_in) return failed(signed_in.error());
  std::cout << "Signed in as " << login.email << "; the running agent uses this session now.\n";
  return 0;
}

int log_out_through_agent(ipc::AgentSocketClient& agent) {
  RunningAgent calls{agent};
  // The agent's logout revokes the session; forgetting the tokens is the caller's part, as it is
  // for the pages.
  const auto revoked = calls.command("logout", nlohmann::json::object());
  if (!revoked) return failed(revoked.error());
  const auto cleared = calls.change_settings([](ordered_json& settings) {
    settings["accessToken"] = "";
    settings["refreshToken"] = "";
  });
  if (!cleared) return failed("the session tokens could not be removed: " + cleared.error());
  std::cout << "Signed out.\n";
  return 0;
}

}  // namespace vornix
