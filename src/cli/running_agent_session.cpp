#include "cli/running_agent_session.hpp"

#include "cli/failed_with_reason.hpp"
#include "cli/running_agent_calls.hpp"
#include "cli/terminal_password.hpp"

#include <iostream>
#include <string>

namespace vornix {

using nlohmann::ordered_json;

int log_in_through_agent(ipc::AgentSocketClient& agent, const CommandLineLogin& login) {
  RunningAgentCalls calls{agent};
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
  RunningAgentCalls calls{agent};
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
