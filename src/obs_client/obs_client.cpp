#include "obs_client/obs_client.hpp"

#include "common/random_uuid.hpp"
#include "common/line_text.hpp"
#include "common/spawn_task.hpp"
#include "obs_client/obs_handshake.hpp"
#include "obs_client/obs_messages.hpp"
#include "obs_client/obs_response_reader.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>
#include <variant>

namespace vornix {

namespace asio = boost::asio;
namespace action = obs_link_action;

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

// Opens the connection and identifies with OBS, then reports how that went; the connection
// travels with the report only on success.
asio::awaitable<void> attempt(asio::any_io_executor executor, action::StartAttempt start,
                              ObsClientTimings timings, ChannelSender<ObsTaskReport> reports) {
  // Built outside the co_await expressions: see the compiler note in obs_command.hpp.
  std::optional<ObsTaskReport> report;
  auto opened = co_await open_obs(executor, start.target, timings);
  if (!opened) {
    report.emplace(obs_link_input::AttemptFailed{
        start.round, ObsAttemptFailure{ObsAttemptFailure::Kind::unreachable, opened.error()}});
  } else {
    std::shared_ptr<WebSocketConnection> connection = std::move(*opened);
    auto identified = co_await identify_with_obs(*connection, std::move(start.target.password));
    if (!identified) {
      report.emplace(obs_link_input::AttemptFailed{start.round, identified.error()});
    } else {
      connection->stay_open();
      report.emplace(obs_link_input::AttemptSucceeded{start.round, std::move(*identified)},
                     std::move(connection));
    }
  }
  co_await reports.send(std::move(*report));
}

// Reads one connection until it ends, then tells the link which one ended.
asio::awaitable<void> read_connection(std::shared_ptr<WebSocketConnection> connection, std::uint64_t round,
                                      ObsResponseRoute route, DiagnosticSink& diagnostics,
                                      ChannelSender<ObsTaskReport> reports) {
  const ReadEnd end = co_await read_obs_responses(connection, std::move(route), diagnostics);
  connection->drop();
  if (end.kind == ReadEnd::Kind::too_large) {
    diagnostics.failure("[OBS] message over " + std::to_string(obs_message_max / (1024 * 1024)) +
                        " MiB dropped; reconnecting");
  }
  ObsTaskReport ended{obs_link_input::ConnectionEnded{round, end.description}};
  co_await reports.send(std::move(ended));
}

EventPayload report_payload(const ObsLinkReport& report) {
  static constexpr std::string_view names[] = {"idle", "connecting", "connected", "retrying", "refused"};
  return {{"host", report.host},
          {"port", report.port},
          {"state", names[static_cast<std::size_t>(report.state)]}};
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
      machine_{timings_.backoff},
      reports_{make_bounded_channel<ObsTaskReport>(executor_)},
      arrivals_{std::make_shared<ArrivalSignal>(executor_)},
      retry_timer_{executor_},
      response_budget_{std::make_shared<ByteBudget>(executor_, obs_response_budget)} {
  commands_.notify_arrivals_to(arrivals_);
  reports_.receiver.notify_arrivals_to(arrivals_);
}

ObsClient::~ObsClient() = default;

asio::awaitable<void> ObsClient::run() {
  for (;;) {
    auto actions = machine_.on(co_await next_input());
    for (auto& next : actions) carry_out(std::move(next));
    opened_.reset();
  }
}

// The link's own reports first, then the commands, then the retry wait's end; never waits while
// one of them is ready.
asio::awaitable<ObsLinkInput> ObsClient::next_input() {
  using namespace asio::experimental::awaitable_operators;
  for (;;) {
    if (auto report = reports_.receiver.try_receive()) {
      opened_ = std::move(report->opened);
      if (const auto* succeeded = std::get_if<obs_link_input::AttemptSucceeded>(&report->input)) {
        opened_round_ = succeeded->round;
      }
      co_return std::move(report->input);
    }
    if (auto command = commands_.try_receive()) {
      co_return std::visit([](auto& item) -> ObsLinkInput { return std::move(item); }, *command);
    }
    if (retry_round_ && retry_timer_.expiry() <= asio::steady_timer::clock_type::now()) {
      co_return obs_link_input::RetryDue{*std::exchange(retry_round_, std::nullopt)};
    }
    if (retry_round_) {
      co_await (arrivals_->wait() || retry_timer_.async_wait(asio::as_tuple(asio::use_awaitable)));
    } else {
      co_await arrivals_->wait();
    }
  }
}

void ObsClient::carry_out(ObsLinkAction next) {
  std::visit(
      [this](auto& item) {
        using Action = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<Action, action::StartAttempt>) {
          start_attempt(std::move(item));
        } else if constexpr (std::is_same_v<Action, action::AdoptConnection>) {
          adopt_connection();
        } else if constexpr (std::is_same_v<Action, action::DiscardConnection>) {
          if (opened_) opened_->close(std::nullopt);
        } else if constexpr (std::is_same_v<Action, action::CloseConnection>) {
          if (connection_) std::exchange(connection_, nullptr)->close(std::nullopt);
        } else if constexpr (std::is_same_v<Action, action::StartRetryWait>) {
          retry_round_ = item.round;
          retry_timer_.expires_after(item.delay);
        } else if constexpr (std::is_same_v<Action, action::Forward>) {
          forward(std::move(item.request));
        } else if constexpr (std::is_same_v<Action, action::ClearPending>) {
          for (const auto& unanswered : pending_requests_->clear()) {
            oversight_.activity.settle(unanswered.activity_id, ActivityOutcome::not_connected);
          }
        } else if constexpr (std::is_same_v<Action, action::Drop>) {
          oversight_.activity.settle(item.activity_id, ActivityOutcome::not_connected);
        } else if constexpr (std::is_same_v<Action, action::EmitStatus>) {
          states_->report(item.connected);
          app_.events.emit("obs-status", {{"connected", item.connected}});
        } else if constexpr (std::is_same_v<Action, action::EmitReport>) {
          app_.events.emit("obs-state", report_payload(item.report));
        } else if constexpr (std::is_same_v<Action, action::WriteLine>) {
          if (item.stream == action::WriteLine::Stream::progress) {
            app_.diagnostics.progress(item.text);
          } else {
            app_.diagnostics.failure(item.text);
          }
        }
      },
      next);
}

void ObsClient::start_attempt(action::StartAttempt start) {
  spawn_task(executor_, attempt(executor_, std::move(start), timings_, reports_.sender));
}

void ObsClient::adopt_connection() {
  connection_ = opened_;
  spawn_task(executor_, read_connection(connection_, opened_round_, response_route(), app_.diagnostics,
                                        reports_.sender));
}

ObsResponseRoute ObsClient::response_route() const {
  return {pending_requests_, oversight_.activity, relay_, responses_, response_budget_, timings_.response_room_wait};
}

// The OBS loop only ever waits for its next input, so the request finds the link as that left it.
bool ObsClient::forward_now(ObsRequest& request) {
  if (machine_.state() != ObsLinkState::connected || commands_.has_waiting() || !connection_->has_room()) {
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
  // Noted before the write, so that the answer can never arrive first.
  if (!pending_requests_->insert(request_id, PendingRequest{std::move(request.correlation_id), request.activity_id,
                                                            std::chrono::steady_clock::now()})) {
    drop_request(request, "[OBS] too many requests await OBS's answer, request dropped: ");
    return;
  }
  if (!connection_->send(obs_messages::request(request_id, request.request_type,
                                                  std::move(request.request_data).value_or(nlohmann::json{})))) {
    pending_requests_->take(request_id);
    drop_request(request, "[OBS] OBS is not reading, request dropped: ");
  }
}

void ObsClient::drop_request(const ObsRequest& request, std::string_view why) {
  oversight_.activity.settle(request.activity_id, ActivityOutcome::dropped);
  app_.diagnostics.failure(std::string{why} + escaped_for_line(request.request_type));
}

// Refused as the relay refuses a request: the backend hears what it hears of a request OBS failed.
void ObsClient::refuse(const ObsRequest& request, const std::string& refusal) {
  app_.diagnostics.progress(refusal);
  oversight_.activity.settle(request.activity_id, ActivityOutcome::refused);
  if (!request.correlation_id) return;
  // An answer of no data carries only its correlation id.
  spawn_task(executor_, hand_back(response_route(), *request.correlation_id, nullptr, request.correlation_id->size(),
                                  app_.diagnostics));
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
