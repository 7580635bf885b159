#include "relay_client/relay_client.hpp"

#include "diagnostics/line_text.hpp"
#include "async/spawn_task.hpp"
#include "permission/activity_request_type.hpp"
#include "relay_client/relay_messages.hpp"
#include "relay_client/relay_routing.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ssl/context.hpp>

#include <utility>

namespace vornix {

namespace asio = boost::asio;

RelayClient::RelayClient(AppHandle app, RequestOversight oversight, asio::any_io_executor executor,
                         ChannelReceiver<RelayCommand> commands, std::shared_ptr<ObsStateReports> obs_states,
                         ChannelReceiver<ObsResponse> obs_responses,
                         ChannelSender<ObsCommand> obs_commands, RelayClientTimings timings)
    : app_{app},
      oversight_{oversight},
      executor_{std::move(executor)},
      commands_{std::move(commands)},
      obs_states_{std::move(obs_states)},
      obs_responses_{std::move(obs_responses)},
      obs_commands_{std::move(obs_commands)},
      timings_{std::move(timings)},
      tls_{make_tls_client_context()},
      runner_{executor_, *this, app_.diagnostics, Backoff{timings_.first_backoff, timings_.longest_backoff}} {
  commands_.notify_arrivals_to(runner_.arrivals());
  obs_states_->notify_arrivals_to(runner_.arrivals());
  obs_responses_.notify_arrivals_to(runner_.arrivals());
}

RelayClient::~RelayClient() = default;

asio::awaitable<LinkAttemptOutcome<RelayLinkProtocol>> RelayClient::attempt(relay_command::Connect target) {
  const RelayRequest request = relay_request(target.base_url, target.access_token, target.api_key);
  app_.diagnostics.progress("[Relay] connecting to " + request.url);
  LinkAttemptOutcome<RelayLinkProtocol> outcome;
  auto destination = relay_target(request, platform::system_proxy_variables());
  if (!destination) {
    outcome = std::move(destination).error();
    co_return outcome;
  }
  RelayLinkProtocol::Greeting greeting;
  if (destination->proxy) {
    greeting.proxy = destination->proxy->address();
    app_.diagnostics.progress("[Relay] going through the proxy at " + *greeting.proxy);
  }
  auto opened = co_await open_relay(executor_, *destination, *tls_,
                                    relay_connection_limits(timings_.attempt_limit, timings_.write_deadline));
  if (auto* failure = std::get_if<RelayOpenFailure>(&opened)) {
    outcome = std::move(*failure);
  } else {
    outcome = LinkOpened<RelayLinkProtocol>{std::get<std::shared_ptr<WebSocketConnection>>(std::move(opened)),
                                            std::move(greeting)};
  }
  co_return outcome;
}

// The connection's one reader: routes each of the backend's messages as it arrives, on the link's
// thread and for as long as the connection is the link's. Its first read completes after the
// agent's status, which opens every connection, was queued. Binary messages mean nothing to the
// relay and are skipped.
asio::awaitable<ReadEnd> RelayClient::read(std::shared_ptr<WebSocketConnection> connection) {
  for (;;) {
    ReadResult message = co_await connection->read();
    if (connection != runner_.connection()) {
      co_return ReadEnd{ReadEnd::Kind::failed, std::nullopt, "the link has left the connection"};
    }
    if (message) {
      co_await route(*message);
    } else if (message.error().kind != ReadEnd::Kind::not_text) {
      co_return std::move(message).error();
    }
  }
}

void RelayClient::connected(const RelayLinkProtocol::Greeting& greeting) {
  app_.diagnostics.progress("[Relay] connected");
  EventPayload status{{"connected", true}};
  if (greeting.proxy) status["proxy"] = *greeting.proxy;
  app_.events.emit("relay-status", std::move(status));
  send_agent_status();
}

void RelayClient::disconnected() {
  app_.diagnostics.progress("[Relay] disconnected");
  app_.events.emit("relay-status", {{"connected", false}});
}

void RelayClient::tell(RelayRefusal refusal) {
  app_.events.emit("relay-error", {{"code", refusal.code}, {"reason", refusal.reason}});
  if (refusals_) refusals_(refusal);
}

// OBS's state first (the next connection opens with it), then the commands, then OBS's answers
// while connected; the backend's messages are the reader's.
bool RelayClient::serve_one() {
  if (const auto obs_connected = obs_states_->take_next()) {
    obs_connected_ = *obs_connected;
    if (runner_.state() == LinkState::connected) send_agent_status();
    return true;
  }
  if (auto command = commands_.try_receive()) {
    if (auto* connect = std::get_if<relay_command::Connect>(&*command)) {
      runner_.feed(LinkLifecycle<RelayLinkProtocol>::Connect{std::move(*connect)});
    } else {
      runner_.feed(LinkLifecycle<RelayLinkProtocol>::Disconnect{});
    }
    return true;
  }
  if (runner_.state() != LinkState::connected) return false;
  auto response = obs_responses_.try_receive();
  if (response) send_response(*response);
  return response.has_value();
}

// A status that finds no room is lost with a connection the write deadline is about to end; the
// next connection starts with the status again.
void RelayClient::send_agent_status() {
  runner_.connection()->send(relay_messages::agent_status(obs_connected_ ? "connected" : "disconnected"));
}

asio::awaitable<void> RelayClient::route(const std::string& text) {
  auto routed = relay_routing::route(text, oversight_.permission.value(), obs_stuck_);
  co_await std::visit([this, &text](auto& step) { return follow(std::move(step), text.size()); }, routed);
}

asio::awaitable<void> RelayClient::follow(relay_routing::AnswerPing ping, std::size_t) {
  runner_.connection()->send(std::move(ping.pong));
  co_return;
}

asio::awaitable<void> RelayClient::follow(relay_routing::AnnounceVersion announcement, std::size_t) {
  app_.diagnostics.progress(announcement.line);
  app_.events.emit("version-available", announcement.payload);
  co_return;
}

// A burst of requests may fill the OBS link's queue for a moment: the request then waits a little
// for room. A wait that runs out means OBS is stuck, and until the queue takes a request again
// the others are dropped at once: a stuck OBS must not keep the relay from answering the
// backend's pings for longer than one such wait.
asio::awaitable<void> RelayClient::follow(relay_routing::Forward forward, std::size_t message_size) {
  app_.diagnostics.progress(forward.line);
  const std::uint64_t activity_id = note_activity(forward.request, message_size);
  forward.request.activity_id = activity_id;
  if (const auto obs = obs_.lock(); obs && obs->forward_now(forward.request)) {
    obs_stuck_ = false;
    co_return;
  }
  std::string request_type = forward.request.request_type;
  ObsCommand command = obs_command::Request{std::move(forward.request)};
  if (obs_commands_.try_send(std::move(command))) {
    obs_stuck_ = false;
    co_return;
  }
  std::optional<std::string> correlation_id = std::get<obs_command::Request>(command).request.correlation_id;
  if (forward.wait_for_room && co_await obs_commands_.send_within(std::move(command), timings_.obs_room_wait)) {
    co_return;
  }
  obs_stuck_ = true;
  oversight_.activity.settle(activity_id, ActivityOutcome::dropped);
  app_.diagnostics.failure(relay_messages::dropped_request_line(request_type));
  // The backend hears at once what it hears of a request OBS failed.
  if (correlation_id && runner_.state() == LinkState::connected) {
    runner_.connection()->send(relay_messages::query_response(ObsResponse{std::move(*correlation_id), nullptr}));
  }
}

// A refused request never reaches OBS; the backend hears what it hears of a request OBS failed.
asio::awaitable<void> RelayClient::follow(relay_routing::Refuse refusal, std::size_t message_size) {
  app_.diagnostics.progress(refusal.line);
  note_activity(refusal.request, message_size, ActivityOutcome::refused);
  if (refusal.answer) runner_.connection()->send(std::move(*refusal.answer));
  co_return;
}

asio::awaitable<void> RelayClient::follow(relay_routing::Ignore, std::size_t) { co_return; }

// The log keeps the type as the agent knows it, never the backend's text at any length.
std::uint64_t RelayClient::note_activity(const ObsRequest& request, std::size_t message_size, ActivityOutcome outcome) {
  return oversight_.activity.add(activity_request_type(request.request_type), request.correlation_id.has_value(),
                                 message_size, outcome);
}

// Answers that wait in the queue from the OBS link go first.
bool RelayClient::send_now(ObsResponse& answer) {
  if (runner_.state() != LinkState::connected || obs_responses_.has_waiting()) return false;
  send_response(answer);
  return true;
}

void RelayClient::send_response(const ObsResponse& response) {
  app_.diagnostics.progress("[Relay] sending OBS response for correlationId=" +
                            escaped_for_line(response.correlation_id));
  if (!runner_.connection()->send(relay_messages::query_response(response))) {
    app_.diagnostics.failure("[Relay] the backend is not reading, response dropped for correlationId=" +
                             quoted_for_line(response.correlation_id));
  }
}

std::shared_ptr<RelayClient> spawn_relay_client(AppHandle app, RequestOversight oversight, asio::any_io_executor executor,
                        ChannelReceiver<RelayCommand> commands, std::shared_ptr<ObsStateReports> obs_states,
                        ChannelReceiver<ObsResponse> obs_responses,
                        ChannelSender<ObsCommand> obs_commands, RelayClientTimings timings) {
  auto client = std::make_shared<RelayClient>(app, oversight, executor, std::move(commands), std::move(obs_states),
                                              std::move(obs_responses),
                                              std::move(obs_commands), std::move(timings));
  // The completion handler owns the client for as long as its task runs.
  asio::co_spawn(executor, client->run(), [client](std::exception_ptr) {});
  return client;
}

}  // namespace vornix
