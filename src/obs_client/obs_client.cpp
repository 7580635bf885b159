#include "obs_client/obs_client.hpp"

#include "obs_settings/obs_websocket_settings.hpp"
#include "vocabulary/loopback_host.hpp"

#include "vocabulary/random_uuid.hpp"
#include "diagnostics/line_text.hpp"
#include "async/spawn_task.hpp"
#include "obs_client/obs_handshake.hpp"
#include "obs_client/obs_messages.hpp"
#include "obs_client/obs_readiness.hpp"
#include "obs_client/obs_response_reader.hpp"

#include <boost/asio/co_spawn.hpp>

#include <utility>
#include <variant>

namespace vornix {

namespace asio = boost::asio;

namespace {

// The error is the text for "[OBS] connect failed: ".
asio::awaitable<Result<std::shared_ptr<WebSocketConnection>>> open_obs(asio::any_io_executor executor,
                                                                      const obs_command::Connect& address,
                                                                      const ObsClientTimings& timings) {
  using Opened = std::shared_ptr<WebSocketConnection>;
  const auto target = obs_target(address.host, address.port);
  if (!target) co_return failure<Opened>(target.error());
  auto opened = co_await WebSocketConnection::open(
      std::move(executor), *target, obs_connection_limits(timings.attempt_limit, timings.write_deadline));
  if (auto* declined = std::get_if<OpenDeclined>(&opened)) co_return failure<Opened>(std::move(declined->description));
  if (auto* failed = std::get_if<OpenFailed>(&opened)) co_return failure<Opened>(std::move(failed->description));
  co_return success(std::get<Opened>(std::move(opened)));
}

// Whether the OBS the link tries is this machine's, and OBS's own settings say its WebSocket
// server is switched off: then that, not the network, is why OBS cannot be reached.
bool server_switched_off(const obs_command::Connect& target) {
  if (!is_loopback_host(target.host)) return false;
  const auto found = find_obs_websocket_settings();
  return found && !found->server_enabled;
}

// "serverOff" only while retrying, and only when it is so.
EventPayload state_payload(LinkState state, const std::optional<obs_command::Connect>& target) {
  static constexpr std::string_view names[] = {"idle", "connecting", "connected", "retrying", "refused"};
  EventPayload payload{{"host", target ? target->host : std::string{}},
                       {"port", target ? target->port : 0},
                       {"state", names[static_cast<std::size_t>(state)]}};
  if (state == LinkState::waiting && target && server_switched_off(*target)) payload["serverOff"] = true;
  return payload;
}

}  // namespace

ObsClient::ObsClient(AppHandle app, RequestOversight oversight, asio::any_io_executor executor,
                     ChannelReceiver<ObsCommand> commands,
                     std::shared_ptr<PendingRequests> pending_requests,
                     ChannelSender<ObsResponse> responses, std::shared_ptr<ObsStateReports> states,
                     ObsClientTimings timings)
    : app_{app},
      oversight_{oversight},
      executor_{std::move(executor)},
      commands_{std::move(commands)},
      pending_requests_{std::move(pending_requests)},
      responses_{std::move(responses)},
      states_{std::move(states)},
      timings_{timings},
      response_budget_{std::make_shared<ByteBudget>(executor_, obs_response_budget)},
      runner_{executor_, *this, app_.diagnostics, timings_.backoff} {
  commands_.notify_arrivals_to(runner_.arrivals());
}

ObsClient::~ObsClient() = default;

// Opens the connection, identifies with OBS and waits until OBS is ready.
asio::awaitable<LinkAttemptOutcome<ObsLinkProtocol>> ObsClient::attempt(obs_command::Connect target) {
  LinkAttemptOutcome<ObsLinkProtocol> outcome;
  auto opened = co_await open_obs(executor_, target, timings_);
  if (!opened) {
    outcome = ObsAttemptFailure{ObsAttemptFailure::Kind::unreachable, opened.error()};
    co_return outcome;
  }
  std::shared_ptr<WebSocketConnection> connection = std::move(*opened);
  auto identified = co_await identify_with_obs(*connection, std::move(target.password));
  if (!identified) {
    outcome = std::move(identified).error();
    co_return outcome;
  }
  // Connected only once OBS can serve requests: right after it starts, it identifies clients and
  // then answers "not ready" for a while.
  auto ready = co_await await_obs_ready(*connection, timings_.readiness_probe_interval);
  if (!ready) {
    outcome = std::move(ready).error();
    co_return outcome;
  }
  connection->stay_open();
  outcome = LinkOpened<ObsLinkProtocol>{std::move(connection), std::move(*identified)};
  co_return outcome;
}

asio::awaitable<ReadEnd> ObsClient::read(std::shared_ptr<WebSocketConnection> connection) {
  return read_obs_responses(std::move(connection), response_route(), app_.diagnostics);
}

void ObsClient::connected(const nlohmann::json& rpc_version) {
  app_.diagnostics.progress("[OBS] connected, rpcVersion=" + rpc_version.dump());
  states_->report(true);
  app_.events.emit("obs-status", {{"connected", true}});
  for (auto& request : std::exchange(held_, {})) forward(std::move(request));
}

// The requests OBS has not answered will never be: each is settled, and the backend told.
void ObsClient::disconnected() {
  for (const auto& unanswered : pending_requests_->clear()) {
    oversight_.activity.settle(unanswered.activity_id, ActivityOutcome::not_connected);
    answer_without_data(unanswered.correlation_id);
  }
  states_->report(false);
  app_.events.emit("obs-status", {{"connected", false}});
}

void ObsClient::entered(LinkState state) {
  app_.events.emit("obs-state", state_payload(state, runner_.target()));
  if (state == LinkState::connecting || state == LinkState::connected) return;
  for (auto& request : std::exchange(held_, {})) drop_unconnected(request);
}

bool ObsClient::serve_one() {
  auto command = commands_.try_receive();
  if (!command) return false;
  if (auto* request = std::get_if<obs_command::Request>(&*command)) {
    take(std::move(*request));
  } else if (auto* connect = std::get_if<obs_command::Connect>(&*command)) {
    runner_.feed(LinkLifecycle<ObsLinkProtocol>::Connect{std::move(*connect)});
  } else {
    const bool was_connected = runner_.state() == LinkState::connected;
    runner_.feed(LinkLifecycle<ObsLinkProtocol>::Disconnect{});
    // Said even when nothing was connected: the pages and the backend may have missed a change.
    if (!was_connected) disconnected();
  }
  return true;
}

// No attempt of its own: a wanted link is trying already, and an unwanted one stays down. While an
// attempt runs (OBS may be starting, and answering "not ready"), a few requests wait for its end.
void ObsClient::take(obs_command::Request request) {
  if (runner_.state() == LinkState::connected) {
    forward(std::move(request.request));
  } else if (runner_.state() == LinkState::connecting && held_.size() < held_requests_max) {
    held_.push_back(std::move(request.request));
  } else {
    drop_unconnected(request.request);
  }
}

void ObsClient::drop_unconnected(const ObsRequest& request) {
  give_up(request.activity_id, request.correlation_id, ActivityOutcome::not_connected,
          "[OBS] not connected, request dropped: " + escaped_for_line(request.request_type));
}

ObsResponseRoute ObsClient::response_route() const {
  return {pending_requests_, oversight_.activity, relay_, responses_, response_budget_, timings_.response_room_wait};
}

// The OBS loop only ever waits for its next input, so the request finds the link as that left it.
bool ObsClient::forward_now(ObsRequest& request) {
  if (runner_.state() != LinkState::connected || commands_.has_waiting() || !runner_.connection()->has_room()) {
    return false;
  }
  forward(std::move(request));
  return true;
}

// The level may have been narrowed while the request waited in the queue from the relay.
void ObsClient::forward(ObsRequest request) {
  if (const auto refusal = oversight_.refusal(request)) {
    refuse(request, *refusal);
    return;
  }
  const std::string request_id = random_uuid();
  // Noted before the write, so that the answer can never arrive first. A table that refuses it
  // leaves it as it was.
  PendingRequest pending{std::move(request.correlation_id), request.activity_id, std::chrono::steady_clock::now()};
  if (!pending_requests_->insert(request_id, std::move(pending))) {
    give_up(pending.activity_id, pending.correlation_id, ActivityOutcome::dropped,
            "[OBS] too many requests await OBS's answer, request dropped: " + escaped_for_line(request.request_type));
    return;
  }
  if (!runner_.connection()->send(obs_messages::request(request_id, request.request_type,
                                                  std::move(request.request_data).value_or(nlohmann::json{})))) {
    const auto unsent = pending_requests_->take(request_id);
    give_up(unsent->activity_id, unsent->correlation_id, ActivityOutcome::dropped,
            "[OBS] OBS is not reading, request dropped: " + escaped_for_line(request.request_type));
  }
}

void ObsClient::give_up(std::uint64_t activity_id, const std::optional<std::string>& correlation_id,
                        ActivityOutcome outcome, const std::string& line) {
  app_.diagnostics.failure(line);
  oversight_.activity.settle(activity_id, outcome);
  answer_without_data(correlation_id);
}

// Refused as the relay refuses a request.
void ObsClient::refuse(const ObsRequest& request, const std::string& refusal) {
  app_.diagnostics.progress(refusal);
  oversight_.activity.settle(request.activity_id, ActivityOutcome::refused);
  answer_without_data(request.correlation_id);
}

// The backend hears at once what it hears of a request OBS failed, instead of waiting for an
// answer that will never come. An answer of no data carries only its correlation id.
void ObsClient::answer_without_data(const std::optional<std::string>& correlation_id) {
  if (!correlation_id) return;
  spawn_task(executor_, hand_back(response_route(), *correlation_id, nullptr, correlation_id->size(), app_.diagnostics));
}

std::shared_ptr<ObsClient> spawn_obs_client(AppHandle app, RequestOversight oversight, asio::any_io_executor executor,
                      ChannelReceiver<ObsCommand> commands,
                      std::shared_ptr<PendingRequests> pending_requests, ChannelSender<ObsResponse> responses,
                      std::shared_ptr<ObsStateReports> states, ObsClientTimings timings) {
  auto client = std::make_shared<ObsClient>(app, oversight, executor, std::move(commands), std::move(pending_requests),
                                            std::move(responses), std::move(states), timings);
  // The completion handler owns the client for as long as its task runs.
  asio::co_spawn(executor, client->run(), [client](std::exception_ptr) {});
  return client;
}

}  // namespace vornix
