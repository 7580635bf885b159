#include "relay_client/relay_client.hpp"

#include "common/line_text.hpp"
#include "common/spawn_task.hpp"
#include "permission/activity_request_type.hpp"
#include "relay_client/relay_messages.hpp"
#include "relay_client/relay_routing.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>

namespace vornix {

namespace asio = boost::asio;
using State = RelayLinkMachine::State;

namespace {

relay_link::Input input_of(RelayCommand command) {
  return std::visit([](auto& item) -> relay_link::Input { return std::move(item); }, command);
}

// What the end of the connection means to the link.
relay_link::Input input_of(ReadEnd end) {
  switch (end.kind) {
    case ReadEnd::Kind::closed: return relay_link::ClosedByServer{end.close_code};
    case ReadEnd::Kind::too_large: return relay_link::MessageTooLarge{};
    case ReadEnd::Kind::not_text:
    case ReadEnd::Kind::failed: break;
  }
  return relay_link::ConnectionFailed{std::move(end.description)};
}

}  // namespace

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
      arrivals_{std::make_shared<ArrivalSignal>(executor_)},
      tls_{make_tls_client_context()},
      machine_{Backoff{timings_.first_backoff, timings_.longest_backoff}} {
  commands_.notify_arrivals_to(arrivals_);
  obs_states_->notify_arrivals_to(arrivals_);
  obs_responses_.notify_arrivals_to(arrivals_);
}

RelayClient::~RelayClient() = default;

asio::awaitable<void> RelayClient::run() {
  for (;;) {
    for (auto& action : machine_.handle(co_await next_input())) co_await carry_out(std::move(action));
    if (machine_.state() == State::idle || machine_.state() == State::backoff_wait) release_connection();
  }
}

// What the link listens to depends on its state: only the attempt while connecting.
asio::awaitable<relay_link::Input> RelayClient::next_input() {
  switch (machine_.state()) {
    case State::connecting: co_return take_attempt_outcome();
    case State::connected: co_return co_await next_input_while_connected();
    case State::backoff_wait: co_return co_await next_input_while_waiting();
    case State::idle: break;
  }
  co_return co_await next_input_while_idle();
}

// Taken outside the coroutine: clang destroys the temporary of a co_return in one branch of a
// switch when the coroutine resumes in another branch, whether or not it was ever made.
relay_link::Input RelayClient::take_attempt_outcome() {
  relay_link::Input outcome = std::move(*attempt_outcome_);
  attempt_outcome_.reset();
  return outcome;
}

// OBS's state first, which the next connection opens with, then the commands.
asio::awaitable<relay_link::Input> RelayClient::next_input_while_idle() {
  for (;;) {
    if (const auto obs_connected = obs_states_->take_next()) co_return relay_link::ObsState{*obs_connected};
    if (auto command = commands_.try_receive()) co_return input_of(std::move(*command));
    co_await arrivals_->wait();
  }
}

// Serves OBS's answers itself; hands on the rest. The backend's messages are the reader's.
asio::awaitable<relay_link::Input> RelayClient::next_input_while_connected() {
  for (;;) {
    auto item = co_await next_connected_item();
    if (auto* end = std::get_if<ReadEnd>(&item)) {
      co_return input_of(std::move(*end));
    } else if (auto* response = std::get_if<ObsResponse>(&item)) {
      send_response(*response);
    } else if (auto* obs = std::get_if<relay_link::ObsState>(&item)) {
      co_return *obs;
    } else {
      co_return input_of(std::get<RelayCommand>(std::move(item)));
    }
  }
}

// The connection's end, the OBS link's answers or the commands, taken in turn so that none of them
// can starve the others, and OBS's state (rare) before them; waits while all are empty.
asio::awaitable<RelayClient::ConnectedInput> RelayClient::next_connected_item() {
  for (;;) {
    if (const auto obs_connected = obs_states_->take_next()) co_return relay_link::ObsState{*obs_connected};
    for (std::size_t tried = 0; tried < 3; ++tried) {
      const std::size_t source = (next_source_ + tried) % 3;
      std::optional<ConnectedInput> input;
      if (source == 0) {
        if (auto end = connection_end_->try_receive()) input.emplace(std::move(*end));
      } else if (source == 1) {
        if (auto response = obs_responses_.try_receive()) input.emplace(std::move(*response));
      } else if (auto command = commands_.try_receive()) {
        input.emplace(std::move(*command));
      }
      if (input) {
        next_source_ = (source + 1) % 3;
        co_return std::move(*input);
      }
    }
    co_await arrivals_->wait();
  }
}

// OBS's state and the commands first, as while idle: a command that is waiting counts even when
// the wait has just run out.
asio::awaitable<relay_link::Input> RelayClient::next_input_while_waiting() {
  asio::steady_timer delay{executor_, backoff_end_};
  for (;;) {
    if (const auto obs_connected = obs_states_->take_next()) co_return relay_link::ObsState{*obs_connected};
    if (auto command = commands_.try_receive()) co_return input_of(std::move(*command));
    if (delay.expiry() <= std::chrono::steady_clock::now()) co_return relay_link::BackoffOver{};
    using namespace asio::experimental::awaitable_operators;
    co_await (arrivals_->wait() || delay.async_wait(asio::as_tuple(asio::use_awaitable)));
  }
}

asio::awaitable<void> RelayClient::carry_out(relay_link::Action action) {
  co_await std::visit([this](auto& step) { return perform(std::move(step)); }, action);
}

asio::awaitable<void> RelayClient::perform(relay_link::StartAttempt attempt) {
  release_connection();
  auto opened = co_await open_relay(executor_, attempt.request, *tls_,
                                    relay_connection_limits(timings_.attempt_limit, timings_.write_deadline));
  if (auto* failure = std::get_if<RelayOpenFailure>(&opened)) {
    attempt_outcome_ = std::move(*failure);
    co_return;
  }
  connection_ = std::get<std::shared_ptr<WebSocketConnection>>(std::move(opened));
  auto end = make_bounded_channel<ReadEnd>(executor_);
  end.receiver.notify_arrivals_to(arrivals_);
  spawn_task(executor_, read_backend(connection_, end.sender));
  connection_end_.emplace(std::move(end.receiver));
  attempt_outcome_ = relay_link::AttemptSucceeded{};
}

// The connection's one reader: routes each of the backend's messages as it arrives, on the link's
// thread and for as long as the connection is the link's, then hands its end to the link's loop.
// Its first read completes after the loop has taken the attempt's success and queued the agent's
// status, which opens every connection. Binary messages mean nothing to the relay and are skipped.
asio::awaitable<void> RelayClient::read_backend(std::shared_ptr<WebSocketConnection> connection,
                                                ChannelSender<ReadEnd> end) {
  for (;;) {
    ReadResult message = co_await connection->read();
    if (connection != connection_) co_return;  // the link has left it behind
    if (message) {
      co_await route(*message);
    } else if (message.error().kind != ReadEnd::Kind::not_text) {
      co_await end.send(std::move(message).error());
      co_return;
    }
  }
}

asio::awaitable<void> RelayClient::perform(relay_link::WriteLine line) {
  if (line.stream == relay_link::WriteLine::Stream::err) {
    app_.diagnostics.failure(line.text);
  } else {
    app_.diagnostics.progress(line.text);
  }
  co_return;
}

asio::awaitable<void> RelayClient::perform(relay_link::EmitEvent event) {
  app_.events.emit(event.name, event.payload);
  co_return;
}

asio::awaitable<void> RelayClient::perform(relay_link::StartBackoffWait wait) {
  backoff_end_ = std::chrono::steady_clock::now() + wait.wait;
  co_return;
}

// The closing handshake goes on by itself; the link has left this connection behind.
asio::awaitable<void> RelayClient::perform(relay_link::CloseConnection) {
  if (connection_) std::exchange(connection_, nullptr)->close(websocket_close_normal);
  co_return;
}

asio::awaitable<void> RelayClient::perform(relay_link::SendAgentStatus status) {
  // A status that finds no room is lost with a connection the write deadline is about to end; the
  // next connection starts with the status again.
  if (connection_) connection_->send(relay_messages::agent_status(status.status));
  co_return;
}

asio::awaitable<void> RelayClient::route(const std::string& text) {
  auto routed = relay_routing::route(text, oversight_.permission.value(), obs_stuck_);
  co_await std::visit([this, &text](auto& step) { return follow(std::move(step), text.size()); }, routed);
}

asio::awaitable<void> RelayClient::follow(relay_routing::AnswerPing ping, std::size_t) {
  connection_->send(std::move(ping.pong));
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
  if (forward.wait_for_room && co_await obs_commands_.send_within(std::move(command), timings_.obs_room_wait)) {
    co_return;
  }
  obs_stuck_ = true;
  oversight_.activity.settle(activity_id, ActivityOutcome::dropped);
  app_.diagnostics.failure(relay_messages::dropped_request_line(request_type));
}

// A refused request never reaches OBS; the backend hears what it hears of a request OBS failed.
asio::awaitable<void> RelayClient::follow(relay_routing::Refuse refusal, std::size_t message_size) {
  app_.diagnostics.progress(refusal.line);
  note_activity(refusal.request, message_size, ActivityOutcome::refused);
  if (refusal.answer) connection_->send(std::move(*refusal.answer));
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
  if (machine_.state() != State::connected || !connection_ || obs_responses_.has_waiting()) return false;
  send_response(answer);
  return true;
}

void RelayClient::send_response(const ObsResponse& response) {
  app_.diagnostics.progress("[Relay] sending OBS response for correlationId=" +
                            escaped_for_line(response.correlation_id));
  if (!connection_->send(relay_messages::query_response(response))) {
    app_.diagnostics.failure("[Relay] the backend is not reading, response dropped for correlationId=" +
                             quoted_for_line(response.correlation_id));
  }
}

// Stops the reader, whatever state the connection was left in.
void RelayClient::release_connection() {
  if (connection_) connection_->drop();
  connection_.reset();
  connection_end_.reset();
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
