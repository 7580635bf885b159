#pragma once

#include "account_directory.hpp"
#include "api_exchange.hpp"
#include "relay_hub.hpp"
#include "route_call.hpp"

#include <boost/system/result.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace vornix::dev_backend {

// The control API, for people and tests driving the relay by hand: no sign-in, so the server
// listens on a loopback address unless told otherwise.
//   POST /control/obs-request {"email" or "user", "requestType", "requestData"?}
//     → 200 with the agent's "query_response" message; 409 when no agent is connected for the
//       user; 504 when the answer does not come within the answer limit.
//   GET /control/agent-status?email=… (or ?user=…)
//     → {"email", "username", "agent_connected", "agent_version", "agent_status"}
// Faults on demand, for tests of the agent's recovery; 409 when no agent is connected:
//   POST /control/close-relay {"email" or "user", "code"}
//     → closes the agent's relay connection with that close code; 1006 drops the connection
//       without a Close frame.
//   POST /control/send-raw {"email" or "user", "bytes"}
//     → sends the agent one text message of exactly that many bytes, a JSON object of type
//       "padding", so that a test can go past the agent's message limit.
class ControlRoutes {
 public:
  ControlRoutes(const AccountDirectory& accounts, RelayHub& hub,
                std::chrono::milliseconds answer_limit)
      : accounts_{accounts}, hub_{hub}, answer_limit_{answer_limit} {}

  void obs_request(const RouteCall& call, ApiResponder respond);
  ApiAnswer agent_status(const RouteCall& call);
  ApiAnswer close_relay(const RouteCall& call);
  ApiAnswer send_raw(const RouteCall& call);

 private:
  using AccountLookup = boost::system::result<const Account*, ApiAnswer>;

  // "email" is an e-mail address; "user" a user name or uuid.
  AccountLookup named_account(const std::optional<std::string>& email,
                              const std::optional<std::string>& user) const;
  AccountLookup named_account(const nlohmann::json& body) const;

  const AccountDirectory& accounts_;
  RelayHub& hub_;
  std::chrono::milliseconds answer_limit_;
};

}  // namespace vornix::dev_backend
