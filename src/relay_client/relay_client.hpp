#pragma once

#include "common/app_handle.hpp"
#include "permission/request_oversight.hpp"
#include "common/arrival_signal.hpp"
#include "common/bounded_channel.hpp"
#include "forwarding/obs_command.hpp"
#include "forwarding/obs_response.hpp"
#include "forwarding/direct_hand_over.hpp"
#include "forwarding/obs_state_reports.hpp"
#include "forwarding/relay_command.hpp"
#include "link/write_deadline.hpp"
#include "relay_client/relay_endpoint.hpp"
#include "relay_client/relay_link_machine.hpp"
#include "relay_client/relay_routing.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vornix {

struct RelayClientTimings {
  using duration = std::chrono::steady_clock::duration;
  // The wait after a failure or a lost connection starts here and doubles with every wait
  // taken, up to the longest.
  duration first_backoff = std::chrono::seconds{1};
  duration longest_backoff = std::chrono::seconds{30};
  // Name resolution, TCP, TLS and the upgrade together; running out counts as a failed attempt.
  duration attempt_limit = std::chrono::seconds{20};
  // How long each message to the backend may take to leave before the connection counts as dead.
  WriteDeadline write_deadline = {};
  // How long a request for OBS waits for room in the OBS link's full queue before it is dropped.
  duration obs_room_wait = std::chrono::milliseconds{500};
};

// The link to the backend's relay endpoint: one task that carries out the decisions of a
// RelayLinkMachine (connect when it has credentials, reconnect with a growing delay, stop on the
// backend's refusals) and sends OBS's answers and state back, and each connection's reader, which
// forwards the backend's OBS requests to the OBS link (waiting for it a little at most). Reports
// "relay-status", "relay-error" and "version-available" through `app`.
class RelayClient final : public ObsAnswerTaker {
 public:
  RelayClient(AppHandle app, RequestOversight oversight, boost::asio::any_io_executor executor,
              ChannelReceiver<RelayCommand> commands, std::shared_ptr<ObsStateReports> obs_states,
              ChannelReceiver<ObsResponse> obs_responses, ChannelSender<ObsCommand> obs_commands,
              RelayClientTimings timings = {});
  ~RelayClient();

  // Runs for as long as the runtime does, on the executor given above (one thread or a strand).
  boost::asio::awaitable<void> run();

  // From now on the backend's requests go straight to `obs` when it can take them.
  void hand_requests_to(std::weak_ptr<ObsRequestTaker> obs) { obs_ = std::move(obs); }

  bool send_now(ObsResponse& answer) override;

 private:
  using ConnectedInput = std::variant<ReadEnd, ObsResponse, RelayCommand, relay_link::ObsState>;

  boost::asio::awaitable<relay_link::Input> next_input();
  boost::asio::awaitable<relay_link::Input> next_input_while_idle();
  relay_link::Input take_attempt_outcome();
  boost::asio::awaitable<relay_link::Input> next_input_while_connected();
  boost::asio::awaitable<ConnectedInput> next_connected_item();
  boost::asio::awaitable<relay_link::Input> next_input_while_waiting();

  boost::asio::awaitable<void> carry_out(relay_link::Action action);
  boost::asio::awaitable<void> perform(relay_link::StartAttempt attempt);
  boost::asio::awaitable<void> perform(relay_link::WriteLine line);
  boost::asio::awaitable<void> perform(relay_link::EmitEvent event);
  boost::asio::awaitable<void> perform(relay_link::StartBackoffWait wait);
  boost::asio::awaitable<void> perform(relay_link::CloseConnection);
  boost::asio::awaitable<void> perform(relay_link::SendAgentStatus status);

  boost::asio::awaitable<void> read_backend(std::shared_ptr<WebSocketConnection> connection,
                                            ChannelSender<ReadEnd> end);
  // A message from the backend, as relay_routing decides.
  boost::asio::awaitable<void> route(const std::string& text);
  boost::asio::awaitable<void> follow(relay_routing::AnswerPing ping, std::size_t message_size);
  boost::asio::awaitable<void> follow(relay_routing::AnnounceVersion announcement, std::size_t message_size);
  boost::asio::awaitable<void> follow(relay_routing::Forward forward, std::size_t message_size);
  boost::asio::awaitable<void> follow(relay_routing::Refuse refusal, std::size_t message_size);
  boost::asio::awaitable<void> follow(relay_routing::Ignore, std::size_t message_size);
  std::uint64_t note_activity(const ObsRequest& request, std::size_t message_size,
                              ActivityOutcome outcome = ActivityOutcome::pending);
  void send_response(const ObsResponse& response);
  void release_connection();

  AppHandle app_;
  RequestOversight oversight_;
  boost::asio::any_io_executor executor_;
  ChannelReceiver<RelayCommand> commands_;
  std::shared_ptr<ObsStateReports> obs_states_;
  ChannelReceiver<ObsResponse> obs_responses_;
  ChannelSender<ObsCommand> obs_commands_;
  RelayClientTimings timings_;
  std::shared_ptr<ArrivalSignal> arrivals_;
  std::unique_ptr<boost::asio::ssl::context> tls_;
  RelayLinkMachine machine_;

  // From a successful attempt until the machine leaves the connection behind.
  std::shared_ptr<WebSocketConnection> connection_;
  std::optional<ChannelReceiver<ReadEnd>> connection_end_;
  std::optional<relay_link::Input> attempt_outcome_;  // the next input while connecting
  std::chrono::steady_clock::time_point backoff_end_;
  std::size_t next_source_ = 0;  // where the next round over the connected state's sources starts
  std::weak_ptr<ObsRequestTaker> obs_;
  bool obs_stuck_ = false;  // a wait for room in the OBS link's queue ran out, and it has taken nothing since
};

// Starts the relay link on `executor`, which runs on one thread or is a strand; the OBS link may
// share it.
std::shared_ptr<RelayClient> spawn_relay_client(AppHandle app, RequestOversight oversight, boost::asio::any_io_executor executor,
                        ChannelReceiver<RelayCommand> commands, std::shared_ptr<ObsStateReports> obs_states,
                        ChannelReceiver<ObsResponse> obs_responses,
                        ChannelSender<ObsCommand> obs_commands, RelayClientTimings timings = {});

}  // namespace vornix
