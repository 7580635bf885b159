#pragma once

#include "events/app_handle.hpp"
#include "permission/request_oversight.hpp"
#include "async/bounded_channel.hpp"
#include "forwarding/obs_command.hpp"
#include "forwarding/obs_response.hpp"
#include "forwarding/direct_hand_over.hpp"
#include "forwarding/obs_state_reports.hpp"
#include "forwarding/relay_command.hpp"
#include "link/write_deadline.hpp"
#include "relay_client/relay_endpoint.hpp"
#include "link/link_runner.hpp"
#include "relay_client/relay_link_protocol.hpp"
#include "relay_client/relay_routing.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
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

// The link to the backend's relay endpoint: the shared link lifecycle with the relay's attempt
// (the upgrade with the session's credentials) and its reader, which routes each of the backend's
// messages as relay_routing decides and forwards the requests to the OBS link (waiting for it a
// little at most). Sends OBS's answers and state back; the agent's status opens every connection.
// Reports "relay-status", "relay-error" and "version-available" through `app`, and the backend's
// refusals to whoever renews the session.
class RelayClient final : public ObsAnswerTaker, private LinkSide<RelayLinkProtocol> {
 public:
  RelayClient(AppHandle app, RequestOversight oversight, boost::asio::any_io_executor executor,
              ChannelReceiver<RelayCommand> commands, std::shared_ptr<ObsStateReports> obs_states,
              ChannelReceiver<ObsResponse> obs_responses, ChannelSender<ObsCommand> obs_commands,
              RelayClientTimings timings = {});
  ~RelayClient();

  // Runs for as long as the runtime does, on the executor given above (one thread or a strand).
  boost::asio::awaitable<void> run() { return runner_.run(); }

  // The machine woke or its network changed: the link proves its connection or tries at once.
  // Safe from any thread.
  void recheck() { runner_.recheck(); }

  // From now on the backend's requests go straight to `obs` when it can take them.
  void hand_requests_to(std::weak_ptr<ObsRequestTaker> obs) { obs_ = std::move(obs); }
  // From now on `listener` hears each of the backend's refusals, on the link's thread.
  void tell_refusals_to(std::function<void(const RelayRefusal&)> listener) { refusals_ = std::move(listener); }

  bool send_now(ObsResponse& answer) override;

 private:
  boost::asio::awaitable<LinkAttemptOutcome<RelayLinkProtocol>> attempt(relay_command::Connect target) override;
  boost::asio::awaitable<ReadEnd> read(std::shared_ptr<WebSocketConnection> connection) override;
  void connected(const RelayLinkProtocol::Greeting&) override;
  void disconnected() override;
  void entered(LinkState) override {}
  void tell(RelayRefusal refusal) override;
  bool serve_one() override;

  void send_agent_status();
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

  AppHandle app_;
  RequestOversight oversight_;
  boost::asio::any_io_executor executor_;
  ChannelReceiver<RelayCommand> commands_;
  std::shared_ptr<ObsStateReports> obs_states_;
  ChannelReceiver<ObsResponse> obs_responses_;
  ChannelSender<ObsCommand> obs_commands_;
  RelayClientTimings timings_;
  std::unique_ptr<boost::asio::ssl::context> tls_;
  std::weak_ptr<ObsRequestTaker> obs_;
  std::function<void(const RelayRefusal&)> refusals_;
  bool obs_connected_ = false;  // what the OBS link last reported; every connection opens with it
  bool obs_stuck_ = false;  // a wait for room in the OBS link's queue ran out, and it has taken nothing since
  LinkRunner<RelayLinkProtocol> runner_;
};

// Starts the relay link on `executor`, which runs on one thread or is a strand; the OBS link may
// share it.
std::shared_ptr<RelayClient> spawn_relay_client(AppHandle app, RequestOversight oversight, boost::asio::any_io_executor executor,
                        ChannelReceiver<RelayCommand> commands, std::shared_ptr<ObsStateReports> obs_states,
                        ChannelReceiver<ObsResponse> obs_responses,
                        ChannelSender<ObsCommand> obs_commands, RelayClientTimings timings = {});

}  // namespace vornix
