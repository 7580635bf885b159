#include "relay_client/relay_client.hpp"

#include "common/spawn_task.hpp"
#include "relay_client/relay_messages.hpp"
#include "relay_client/relay_request.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace vornix {

namespace asio = boost::asio;

namespace {

// The backend's refusals of this agent: they stop the link until the next Connect.
struct Refusal {
  std::uint16_t close_code;
  std::string_view line;
  std::string_view reason;
};

constexpr std::array refusals{
    Refusal{4000, "[Relay] closed: version too old (4000)", "version_too_old"},
    Refusal{4001, "[Relay] closed: version blocked (4001)", "version_blocked"},
    Refusal{1008, "[Relay] closed: auth failed (1008)", "auth_failed"},
};

const Refusal* refusal_for(std::optional<std::uint16_t> close_code) {
  if (!close_code) return nullptr;
  const auto found = std::ranges::find(refusals, *close_code, &Refusal::close_code);
  return found == refusals.end() ? nullptr : &*found;
}

EventPayload relay_error(std::uint16_t code, std::string_view reason) {
  return {{"code", code}, {"reason", reason}};
}

// The connection's one reader: hands every frame to the link's loop until the connection ends.
asio::awaitable<void> read_frames(std::shared_ptr<RelayConnection> connection,
                                  ChannelSender<RelayFrame> frames) {
  for (;;) {
    RelayFrame frame = co_await connection->read();
    const bool last = frame.kind != RelayFrame::Kind::text;
    if (!co_await frames.send(std::move(frame)) || last) co_return;
  }
}

}  // namespace

RelayClient::RelayClient(AppHandle app, asio::any_io_executor executor,
                         ChannelReceiver<RelayCommand> commands,
                         ChannelReceiver<ObsResponse> obs_responses,
                         ChannelSender<ObsCommand> obs_commands, RelayClientTimings timings)
    : app_{app},
      executor_{std::move(executor)},
      commands_{std::move(commands)},
      obs_responses_{std::move(obs_responses)},
      obs_commands_{std::move(obs_commands)},
      timings_{std::move(timings)},
      arrivals_{std::make_shared<ArrivalSignal>(executor_)},
      tls_{make_relay_tls_context()},
      backoff_{timings_.first_backoff} {
  commands_.notify_arrivals_to(arrivals_);
  obs_responses_.notify_arrivals_to(arrivals_);
}

RelayClient::~RelayClient() = default;

asio::awaitable<void> RelayClient::run() {
  State state = State::idle;
  for (;;) {
    switch (state) {
      case State::idle: state = co_await idle(); break;
      case State::connecting: state = co_await connect_and_serve(); break;
      case State::backoff_wait: state = co_await backoff_wait(); break;
      case State::ended: co_return;
    }
  }
}

asio::awaitable<RelayClient::State> RelayClient::idle() {
  while (base_url_.empty() || idle_) {
    auto command = co_await commands_.receive();
    if (!command) co_return State::ended;
    // Disconnect and ObsStatus mean nothing without a connection.
    if (auto* connect = std::get_if<relay_command::Connect>(&*command)) take_credentials(std::move(*connect));
  }
  co_return State::connecting;
}

asio::awaitable<RelayClient::State> RelayClient::connect_and_serve() {
  const RelayRequest request = relay_request(base_url_, access_token_, api_key_);
  app_.diagnostics.progress("[Relay] connecting to " + request.url);
  auto opened = co_await RelayConnection::open(executor_, request, *tls_, timings_.attempt_limit);
  if (const auto* failure = std::get_if<RelayOpenFailure>(&opened)) {
    report_open_failure(*failure);
    co_return State::backoff_wait;
  }
  const auto connection = std::get<std::shared_ptr<RelayConnection>>(std::move(opened));
  app_.diagnostics.progress("[Relay] connected");
  app_.events.emit("relay-status", {{"connected", true}});
  backoff_ = timings_.first_backoff;

  auto frames = make_bounded_channel<RelayFrame>(executor_);
  frames.receiver.notify_arrivals_to(arrivals_);
  spawn_task(executor_, read_frames(connection, frames.sender));
  const State next = co_await serve(*connection, frames.receiver);
  // Stops the reader, whatever state the connection was left in.
  connection->drop();

  app_.diagnostics.progress("[Relay] disconnected");
  app_.events.emit("relay-status", {{"connected", false}});
  co_return next;
}

asio::awaitable<RelayClient::State> RelayClient::serve(RelayConnection& connection,
                                                       ChannelReceiver<RelayFrame>& frames) {
  for (;;) {
    auto input = co_await next_connected_input(frames);
    auto next = co_await std::visit(
        [&](auto& item) { return handle(connection, std::move(item)); }, input);
    if (next) co_return *next;
  }
}

// One item from the socket, the OBS link's answers or the commands, taken in turn so that none
// of them can starve the others; waits while all three are empty.
asio::awaitable<RelayClient::ConnectedInput> RelayClient::next_connected_input(
    ChannelReceiver<RelayFrame>& frames) {
  for (;;) {
    for (std::size_t tried = 0; tried < 3; ++tried) {
      const std::size_t source = (next_source_ + tried) % 3;
      std::optional<ConnectedInput> input;
      if (source == 0) {
        if (auto frame = frames.try_receive()) input.emplace(std::move(*frame));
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

asio::awaitable<std::optional<RelayClient::State>> RelayClient::handle(RelayConnection& connection,
                                                                       RelayFrame frame) {
  switch (frame.kind) {
    case RelayFrame::Kind::text:
      co_await route(connection, frame.text);
      co_return std::nullopt;
    case RelayFrame::Kind::closed:
      if (const Refusal* refusal = refusal_for(frame.close_code)) {
        app_.diagnostics.failure(refusal->line);
        idle_ = true;
        app_.events.emit("relay-error", relay_error(refusal->close_code, refusal->reason));
        co_return go_idle();
      }
      co_return State::backoff_wait;
    case RelayFrame::Kind::failed:
      app_.diagnostics.failure("[Relay] error: " + frame.text);
      co_return State::backoff_wait;
  }
  co_return State::backoff_wait;
}

asio::awaitable<std::optional<RelayClient::State>> RelayClient::handle(RelayConnection& connection,
                                                                       ObsResponse response) {
  app_.diagnostics.progress("[Relay] sending OBS response for correlationId=" + response.correlation_id);
  // A failed send loses the answer; the reader notices a broken connection.
  co_await connection.write_text(relay_messages::query_response(response));
  co_return std::nullopt;
}

asio::awaitable<std::optional<RelayClient::State>> RelayClient::handle(RelayConnection& connection,
                                                                       RelayCommand command) {
  if (auto* status = std::get_if<relay_command::ObsStatus>(&command)) {
    co_await connection.write_text(relay_messages::agent_status(status->status));
    co_return std::nullopt;
  }
  if (auto* connect = std::get_if<relay_command::Connect>(&command)) {
    // New credentials: reconnect with them after the shortest wait.
    take_credentials(std::move(*connect));
    co_await connection.close();
    co_return State::backoff_wait;
  }
  co_await connection.close();
  co_return go_idle();
}

asio::awaitable<void> RelayClient::route(RelayConnection& connection, const std::string& text) {
  auto message = relay_messages::route(text);
  if (std::holds_alternative<relay_messages::Ping>(message)) {
    co_await connection.write_text(relay_messages::pong());
  } else if (auto* announcement = std::get_if<relay_messages::VersionAvailable>(&message)) {
    app_.diagnostics.progress("[Relay] newer version available: " + announcement->latest_version);
    app_.events.emit("version-available", relay_messages::version_available_payload(*announcement));
  } else if (auto* for_obs = std::get_if<relay_messages::ForObs>(&message)) {
    app_.diagnostics.progress(relay_messages::forwarding_line(for_obs->request));
    // Waits for room; dropped when the OBS link has gone.
    ObsCommand request = obs_command::Request{std::move(for_obs->request)};
    co_await obs_commands_.send(std::move(request));
  }
}

asio::awaitable<RelayClient::State> RelayClient::backoff_wait() {
  if (timings_.backoff_observer) timings_.backoff_observer(backoff_);
  asio::steady_timer delay{executor_, backoff_};
  for (;;) {
    // Commands first: a Connect cuts the wait short, a Disconnect ends it.
    while (auto command = commands_.try_receive()) {
      if (auto* connect = std::get_if<relay_command::Connect>(&*command)) {
        take_credentials(std::move(*connect));
        co_return State::connecting;
      }
      if (std::holds_alternative<relay_command::Disconnect>(*command)) {
        idle_ = true;
        co_return go_idle();
      }
      // An ObsStatus has no connection to go to; the sleep goes on where it was.
    }
    if (delay.expiry() <= std::chrono::steady_clock::now()) {
      backoff_ = std::min(2 * backoff_, timings_.longest_backoff);
      co_return State::connecting;
    }
    using namespace asio::experimental::awaitable_operators;
    co_await (arrivals_->wait() || delay.async_wait(asio::as_tuple(asio::use_awaitable)));
  }
}

void RelayClient::take_credentials(relay_command::Connect connect) {
  base_url_ = std::move(connect.base_url);
  access_token_ = std::move(connect.access_token);
  api_key_ = std::move(connect.api_key);
  idle_ = false;
  backoff_ = timings_.first_backoff;
}

RelayClient::State RelayClient::go_idle() {
  idle_ = true;
  base_url_.clear();
  return State::idle;
}

void RelayClient::report_open_failure(const RelayOpenFailure& failure) {
  switch (failure.kind) {
    case RelayOpenFailure::Kind::unbuildable_request:
      app_.diagnostics.failure("[Relay] failed to build request: " + failure.description);
      break;
    case RelayOpenFailure::Kind::forbidden:
      app_.diagnostics.failure("[Relay] connect rejected: 403 Forbidden");
      app_.events.emit("relay-error", relay_error(403, "unauthorized"));
      break;
    case RelayOpenFailure::Kind::failed:
      app_.diagnostics.failure("[Relay] connect failed: " + failure.description);
      break;
  }
}

void spawn_relay_client(AppHandle app, asio::any_io_executor runtime,
                        ChannelReceiver<RelayCommand> commands,
                        ChannelReceiver<ObsResponse> obs_responses,
                        ChannelSender<ObsCommand> obs_commands, RelayClientTimings timings) {
  auto strand = asio::make_strand(std::move(runtime));
  auto client = std::make_shared<RelayClient>(app, strand, std::move(commands), std::move(obs_responses),
                                              std::move(obs_commands), std::move(timings));
  // The completion handler owns the client for as long as its task runs.
  asio::co_spawn(strand, client->run(), [client](std::exception_ptr) {});
}

}  // namespace vornix
