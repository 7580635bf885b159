/*
 * Keeps at most one agent connection per user id, admitted by its access token and agent version,
 * and carries messages between the API and those agents. Incoming text must be a JSON object. A
 * query_response is matched to a pending OBS request, agent_status is remembered, and pong is only
 * logged. Outgoing OBS requests get a fresh correlation id and a time limit through DelayedCalls,
 * which also drives the ping cycle and the delayed close after a token refresh. When the session
 * registry reports a token's end, connections holding that token are closed with 1008.
 */
#include "relay_hub.hpp"

#include "bearer_token.hpp"
#include "duration_text.hpp"
#include "json_text.hpp"

#include "vocabulary/random_uuid.hpp"
#include "json/strict_json.hpp"

#include <openssl/crypto.h>

#include <utility>

namespace vornix::dev_backend {

RelayHub::RelayHub(RelaySettings settings, const AccountDirectory& accounts,
                   SessionRegistry& sessions, DelayedCalls& delayed_calls, EventLog& log)
    : settings_{std::move(settings)},
      accounts_{accounts},
      sessions_{sessions},
      delayed_calls_{delayed_calls},
      log_{log} {
  // The callback and the ping cycle both capture this, so the hub must outlive the registry's
  // callbacks and its pending delayed calls.
  sessions_.on_token_end(
      [this](const std::string& access_token, TokenEnd why) { token_ended(access_token, why); });
  schedule_pings();
}

bool RelayHub::accepts_api_key(std::string_view presented) const {
  const std::string& expected = settings_.api_key;
  // An empty configured key accepts any presented key. Otherwise the lengths must match, and
  // CRYPTO_memcmp compares the bytes in time that does not depend on where they differ.
  const bool accepted =
      expected.empty() || (presented.size() == expected.size() &&
                           CRYPTO_memcmp(presented.data(), expected.data(), expected.size()) == 0);
  if (!accepted) log_.line("relay: upgrade refused with 403, api-key not accepted");
  return accepted;
}

void RelayHub::attach(std::shared_ptr<AgentLink> link, const AgentHello& hello) {
  const std::string access_token = bearer_token(hello.authorization);
  const auto user_id = sessions_.user_of(access_token);
  // A token the registry does not know is refused with 1008 before the agent's version is looked
  // at.
  if (!user_id) {
    refuse(*link, {close_code::auth_failed, "access token not accepted"}, "an agent");
    return;
  }
  const std::string email = email_of(*user_id);
  if (const auto refusal = settings_.versions.refusal(hello.agent_version)) {
    refuse(*link, *refusal, email + " (agent " + hello.agent_version + ")");
    return;
  }
  // The earlier link is closed and erased before the new one is stored. When its read loop ends,
  // detach looks it up by address and so leaves the new connection alone.
  if (const auto earlier = connections_.find(*user_id); earlier != connections_.end()) {
    log_.line("relay: " + email + " connected again, closing the earlier connection with 1000");
    earlier->second.link->close({close_code::normal, "replaced by a newer connection"});
    connections_.erase(earlier);
  }
  connections_[*user_id] = AgentConnection{link, access_token, hello.agent_version};
  log_.line("relay: " + email + " connected (agent " + hello.agent_version + ", token " +
            token_hint(access_token) + ")");
  // When an announcement is configured, it is the first message the new agent gets.
  if (settings_.announcement) link->send_text(compact_json(*settings_.announcement));
}

void RelayHub::receive(const AgentLink& link, std::string_view text) {
  const auto connection = find(link);
  // Text from a link the hub no longer holds, one that was replaced or ended, is ignored.
  if (connection == connections_.end()) return;
  const std::string& user_id = connection->first;
  const std::string from = "relay ← " + email_of(user_id) + ": ";

  const auto message = parse_strict_json(text);
  if (!message || !message->is_object()) {
    log_.line(from + "dropped a message that is not a JSON object");
    return;
  }
  // A missing type reads as empty and is dropped, and an agent_status without a string status is
  // dropped too.
  const std::string type = string_member(*message, "type").value_or("");
  const auto status = string_member(*message, "status");
  if (type == "pong") {
    log_.line(from + "pong");
  } else if (type == "query_response") {
    take_answer(user_id, *message);
  } else if (type == "agent_status" && status) {
    last_status_[user_id] = *status;
    log_.line(from + "agent_status " + *status);
  } else {
    log_.line(from + "dropped a message of type \"" + type + "\"");
  }
}

void RelayHub::detach(const AgentLink& link) {
  const auto connection = find(link);
  if (connection == connections_.end()) return;
  log_.line("relay: " + email_of(connection->first) + " disconnected");
  connections_.erase(connection);
}

Result<std::string> RelayHub::send_obs_request(const Account& user, const std::string& request_type,
                                               const nlohmann::json& request_data,
                                               ObsAnswerHandler answer) {
  const auto connection = connection_of(user);
  if (!connection) return failure<std::string>(connection.error());
  const std::string correlation_id = random_uuid();
  nlohmann::json request{{"requestType", request_type}, {"correlationId", correlation_id}};
  if (!request_data.is_null()) request["requestData"] = request_data;

  pending_.add(correlation_id, user.id, std::move(answer));
  (*connection)->second.link->send_text(compact_json(request));
  log_.line("relay → " + user.email + ": " + request_type + " (correlationId " + correlation_id +
            ")");
  // The answer and this timer each try to take the entry. If the answer already came, take_expired
  // finds nothing and the handler is not called a second time.
  delayed_calls_.call_after(settings_.answer_limit, [this, correlation_id] {
    auto expired = pending_.take_expired(correlation_id);
    if (!expired) return;
    log_.line("relay: no query_response for correlationId " + correlation_id + " within " +
              duration_text(settings_.answer_limit));
    (*expired)(std::nullopt);
  });
  return success(correlation_id);
}

Result<void> RelayHub::end_connection(const Account& user, const RelayClose& close) {
  const auto connection = connection_of(user);
  if (!connection) return failure<void>(connection.error());
  AgentLink& link = *(*connection)->second.link;
  // For the abnormal code the socket is dropped with no Close frame, so the agent sees a broken
  // connection.
  if (close.code == close_code::abnormal) {
    log_.line("relay: dropping " + user.email + " without a Close frame");
    link.drop();
  } else {
    refuse(link, close, user.email);
  }
  // The connection is erased either way, and the link's later detach then finds nothing.
  connections_.erase(*connection);
  return {};
}

Result<void> RelayHub::send_text(const Account& user, std::string text) {
  const auto connection = connection_of(user);
  if (!connection) return failure<void>(connection.error());
  log_.line("relay → " + user.email + ": a message of " + std::to_string(text.size()) + " bytes");
  (*connection)->second.link->send_text(std::move(text));
  return {};
}

AgentReport RelayHub::report(const Account& user) const {
  AgentReport report;
  if (const auto connection = connections_.find(user.id); connection != connections_.end()) {
    report.connected = true;
    report.agent_version = connection->second.agent_version;
  }
  // The last status stays after the agent disconnects, because detach does not remove it.
  if (const auto status = last_status_.find(user.id); status != last_status_.end()) {
    report.last_status = status->second;
  }
  return report;
}

void RelayHub::close_all(const RelayClose& close) {
  // Each link is closed and then all are forgotten, so their later detach calls find nothing.
  for (auto& [user_id, connection] : connections_) connection.link->close(close);
  connections_.clear();
}

// A linear search by link address, because connections are keyed by user id.
RelayHub::Connections::iterator RelayHub::find(const AgentLink& link) {
  for (auto connection = connections_.begin(); connection != connections_.end(); ++connection) {
    if (connection->second.link.get() == &link) return connection;
  }
  return connections_.end();
}

Result<RelayHub::Connections::iterator> RelayHub::connection_of(const Account& user) {
  const auto connection = connections_.find(user.id);
  if (connection == connections_.end()) {
    return failure<Connections::iterator>("No agent is connected for " + user.email);
  }
  return success(connection);
}

std::string RelayHub::email_of(const std::string& user_id) const {
  const Account* account = accounts_.find_by_id(user_id);
  // Falls back to the id for an account the directory does not know.
  return account != nullptr ? account->email : user_id;
}

void RelayHub::refuse(AgentLink& link, const RelayClose& close, const std::string& who) {
  log_.line("relay: closing " + who + " with " + std::to_string(close.code) + ", " + close.reason);
  link.close(close);
}

void RelayHub::close_sessions_of(const std::string& access_token, const RelayClose& close) {
  for (auto connection = connections_.begin(); connection != connections_.end();) {
    if (connection->second.access_token != access_token) {
      ++connection;
      continue;
    }
    refuse(*connection->second.link, close, email_of(connection->first));
    // erase returns the next element, which keeps the loop valid while it removes entries.
    connection = connections_.erase(connection);
  }
}

void RelayHub::token_ended(const std::string& access_token, TokenEnd why) {
  switch (why) {
    case TokenEnd::revoked:
      close_sessions_of(access_token, {close_code::auth_failed, "session signed out"});
      return;
    case TokenEnd::expired:
      close_sessions_of(access_token, {close_code::auth_failed, "access token expired"});
      return;
    case TokenEnd::rotated:
      // A rotated token keeps working for refresh_grace. Afterwards only connections still holding
      // the old token are closed, so an agent that reconnected with the new token stays.
      delayed_calls_.call_after(settings_.refresh_grace, [this, access_token] {
        close_sessions_of(access_token,
                          {close_code::auth_failed, "access token replaced by a refresh"});
      });
      return;
  }
}

void RelayHub::take_answer(const std::string& user_id, const nlohmann::json& message) {
  const std::string from = "relay ← " + email_of(user_id) + ": query_response ";
  const auto correlation_id = string_member(message, "correlationId");
  if (!correlation_id) {
    log_.line(from + "without a correlationId, dropped");
    return;
  }
  // The answer must come from the same user's agent that the request went to.
  auto answer = pending_.take_answered(*correlation_id, user_id);
  if (!answer) {
    log_.line(from + "for no pending request (correlationId " + *correlation_id + "), dropped");
    return;
  }
  log_.line(from + "(correlationId " + *correlation_id + ")");
  (*answer)(message);
}

void RelayHub::schedule_pings() {
  // An interval of zero turns pinging off.
  if (settings_.ping_interval.count() == 0) return;
  // Each tick sends every agent both a WebSocket ping frame and a JSON {"type":"ping"} text, then
  // schedules the next tick, forming a chain rather than a repeating timer.
  delayed_calls_.call_after(settings_.ping_interval, [this] {
    const std::string ping = compact_json({{"type", "ping"}});
    for (auto& [user_id, connection] : connections_) {
      connection.link->send_ping();
      connection.link->send_text(ping);
    }
    schedule_pings();
  });
}

}  // namespace vornix::dev_backend
