#include "cli/running_agent_session.hpp"

#include "cli/failed_with_reason.hpp"
#include "cli/running_agent_calls.hpp"
#include "cli/terminal_password.hpp"

#include <iostream>
#include <string>

namespace vornix {

namespace {

// The reason in the logout command's answer why the backend could not be told, if there is one.
const std::string* revocation_error(const nlohmann::ordered_json& answer) {
  if (!answer.is_object()) return nullptr;
  const auto found = answer.find("revocationError");
  return found != answer.end() ? found->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

int log_in_through_agent(ipc::AgentSocketClient& agent, const CommandLineLogin& login) {
  RunningAgentCalls calls{agent};
  const auto password = read_password("Password: ");
  if (!password) return failed("no password given");
  nlohmann::json arguments{{"email", login.email}, {"password", *password}};
  // The agent stores the URL only with the tokens that backend issues.
  if (login.backend_url) arguments["backendUrl"] = *login.backend_url;
  const auto signed_in = calls.command("login", arguments);
  if (!signed_in) return failed(signed_in.error());
  std::cout << "Signed in as " << login.email << "; the running agent uses this session now.\n";
  return 0;
}

int log_out_through_agent(ipc::AgentSocketClient& agent) {
  RunningAgentCalls calls{agent};
  const auto signed_out = calls.command("logout", nlohmann::json::object());
  if (!signed_out) return failed(signed_out.error());
  if (const auto* problem = revocation_error(*signed_out)) return failed(signed_out_but_not_revoked(*problem));
  std::cout << "Signed out.\n";
  return 0;
}

}  // namespace vornix
