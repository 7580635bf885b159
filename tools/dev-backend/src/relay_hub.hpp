#pragma once

#include "account_directory.hpp"
#include "agent_link.hpp"
#include "delayed_calls.hpp"
#include "event_log.hpp"
#include "pending_obs_requests.hpp"
#include "session_registry.hpp"
#include "version_policy.hpp"

#include "vocabulary/result.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vornix::dev_backend {

struct RelaySettings {
  std::string api_key;  // empty: the "api-key" header is not checked
  VersionPolicy versions;
  std::chrono::milliseconds ping_interval;     // zero: no pings
  std::optional<nlohmann::json> announcement;  // a "version_available" message for each new agent
  // How long a relay connection may outlive its access token's refresh. The agent reconnects
  // with the new token by itself; an immediate 1008 would race that and make it refresh again.
  std::chrono::milliseconds refresh_grace;
  std::chrono::milliseconds answer_limit;  // how long an OBS request waits for its answer
};

// The relay connection's request headers that decide whether the agent may stay.
struct AgentHello {
  std::string authorization;
  std::string agent_version;
};

struct AgentReport {
  bool connected = false;
  std::string agent_version;               // of the connected agent
  std::optional<std::string> last_status;  // the last "agent_status" ever received
};

// The relay endpoint's logic, one connected agent per user: who may connect and who gets closed
// (api-key, Bearer token, version), pings and version announcements, OBS requests sent through an
// agent and matched with their answers, the agents' OBS status. Used from the server's one thread.
class RelayHub {
 public:
  RelayHub(RelaySettings settings, const AccountDirectory& accounts, SessionRegistry& sessions,
           DelayedCalls& delayed_calls, EventLog& log);

  // Checked before the upgrade: a refused key is answered with HTTP 403.
  bool accepts_api_key(std::string_view presented) const;

  // After the upgrade: either the link becomes its user's agent, replacing any earlier one, or it
  // is closed with the code that tells the agent why.
  void attach(std::shared_ptr<AgentLink> link, const AgentHello& hello);

  // A text message from a link; links that are not (or no longer) attached are not heard.
  void receive(const AgentLink& link, std::string_view text);

  // The link's connection has ended.
  void detach(const AgentLink& link);

  // Sends an OBS request with a fresh correlation id through the user's agent; `answer` is told
  // the agent's "query_response", or nothing once the answer limit passes. An answer may still
  // come over a later connection of the same agent. Answers the correlation id, or why nothing
  // was sent.
  Result<std::string> send_obs_request(const Account& user, const std::string& request_type,
                                       const nlohmann::json& request_data, ObsAnswerHandler answer);

  // Ends the user's agent connection as a fault would: with this Close, or without any Close
  // frame for close_code::abnormal. Answers why nothing was done.
  Result<void> end_connection(const Account& user, const RelayClose& close);

  // Sends the user's agent a text message as it is, whatever it holds. Answers why nothing was
  // sent.
  Result<void> send_text(const Account& user, std::string text);

  AgentReport report(const Account& user) const;

  void close_all(const RelayClose& close);

 private:
  struct AgentConnection {
    std::shared_ptr<AgentLink> link;
    std::string access_token;
    std::string agent_version;
  };
  using Connections = std::map<std::string, AgentConnection>;  // by user id

  Connections::iterator find(const AgentLink& link);
  std::string email_of(const std::string& user_id) const;
  Result<Connections::iterator> connection_of(const Account& user);
  void refuse(AgentLink& link, const RelayClose& close, const std::string& who);
  void close_sessions_of(const std::string& access_token, const RelayClose& close);
  void token_ended(const std::string& access_token, TokenEnd why);
  void take_answer(const std::string& user_id, const nlohmann::json& message);
  void schedule_pings();

  RelaySettings settings_;
  const AccountDirectory& accounts_;
  SessionRegistry& sessions_;
  DelayedCalls& delayed_calls_;
  EventLog& log_;
  Connections connections_;
  std::map<std::string, std::string> last_status_;  // by user id
  PendingObsRequests pending_;
};

}  // namespace vornix::dev_backend
