#pragma once

#include "events/app_handle.hpp"
#include "link/backoff.hpp"
#include "async/bounded_channel.hpp"
#include "forwarding/byte_budget.hpp"
#include "forwarding/obs_command.hpp"
#include "forwarding/obs_response.hpp"
#include "forwarding/direct_hand_over.hpp"
#include "forwarding/obs_state_reports.hpp"
#include "link/write_deadline.hpp"
#include "link/websocket_connection.hpp"
#include "obs_client/obs_endpoint.hpp"
#include "obs_client/obs_link_protocol.hpp"
#include "link/link_runner.hpp"
#include "obs_client/obs_response_reader.hpp"
#include "obs_client/pending_requests.hpp"
#include "permission/request_oversight.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vornix {

// The most bytes of OBS's answers that wait for the relay link at once: two of the largest.
inline constexpr std::size_t obs_response_budget = 2 * obs_message_max;

// The most requests that wait for an attempt under way; more are dropped at once.
inline constexpr std::size_t held_requests_max = 32;

struct ObsClientTimings {
  // The waits between attempts while OBS cannot be reached.
  Backoff backoff{};
  // A server that accepts the connection but never completes the handshake, or an OBS that never
  // gets ready, must not hold the link: the whole attempt gets this long.
  std::chrono::steady_clock::duration attempt_limit = std::chrono::seconds{10};
  // A response waits this long for room towards the relay link before it is dropped, so that
  // reading OBS never stops for good.
  std::chrono::steady_clock::duration response_room_wait = std::chrono::seconds{10};
  // How often an OBS that answers "not ready" is asked again.
  std::chrono::steady_clock::duration readiness_probe_interval = std::chrono::milliseconds{250};
  WriteDeadline write_deadline{};
};

// The link to OBS Studio's WebSocket server: the shared link lifecycle with OBS's attempt (open,
// then identify), its reader (answers back to the relay link under their correlation ids) and its
// reports: its state to the relay link through `states`, and "obs-status", "obs-state" and the
// "[OBS] " lines through `app`. Commands are taken at any time: an attempt, a wait or a slow OBS
// never holds them up.
class ObsClient final : public ObsRequestTaker, private LinkSide<ObsLinkProtocol> {
 public:
  // Every task of the link runs on `executor`, one thread or a strand. `oversight` checks each
  // request again as it is written, and hears what became of it.
  ObsClient(AppHandle app, RequestOversight oversight, boost::asio::any_io_executor executor,
            ChannelReceiver<ObsCommand> commands, std::shared_ptr<PendingRequests> pending_requests,
            ChannelSender<ObsResponse> responses, std::shared_ptr<ObsStateReports> states,
            ObsClientTimings timings = {});
  ~ObsClient();

  // Runs for as long as the runtime does.
  boost::asio::awaitable<void> run() { return runner_.run(); }

  // The machine woke or its network changed: the link proves its connection or tries at once.
  // Safe from any thread.
  void recheck() { runner_.recheck(); }

  // From now on OBS's answers go straight to `relay` when it can take them.
  void hand_answers_to(std::weak_ptr<ObsAnswerTaker> relay) { relay_ = std::move(relay); }

  bool forward_now(ObsRequest& request) override;

 private:
  boost::asio::awaitable<LinkAttemptOutcome<ObsLinkProtocol>> attempt(obs_command::Connect target) override;
  boost::asio::awaitable<ReadEnd> read(std::shared_ptr<WebSocketConnection> connection) override;
  void connected(const nlohmann::json& rpc_version) override;
  void disconnected() override;
  void entered(LinkState state) override;
  void tell(ObsLinkProtocol::Notice) override {}
  bool serve_one() override;

  void take(obs_command::Request request);
  void drop_unconnected(const ObsRequest& request);
  void forward(ObsRequest request);
  void refuse(const ObsRequest& request, const std::string& refusal);
  ObsResponseRoute response_route() const;
  // Settles a request that never reaches OBS: its line, its entry's outcome, and the backend's answer.
  void give_up(std::uint64_t activity_id, const std::optional<std::string>& correlation_id, ActivityOutcome outcome,
               const std::string& line);
  void answer_without_data(const std::optional<std::string>& correlation_id);

  AppHandle app_;
  RequestOversight oversight_;
  boost::asio::any_io_executor executor_;
  ChannelReceiver<ObsCommand> commands_;
  std::shared_ptr<PendingRequests> pending_requests_;
  ChannelSender<ObsResponse> responses_;
  std::shared_ptr<ObsStateReports> states_;
  ObsClientTimings timings_;
  std::shared_ptr<ByteBudget> response_budget_;
  std::weak_ptr<ObsAnswerTaker> relay_;
  // Requests that came during an attempt: forwarded when it succeeds, dropped when it fails. The
  // attempt's time limit bounds how long they wait.
  std::vector<ObsRequest> held_;
  LinkRunner<ObsLinkProtocol> runner_;
};

// Starts the OBS link on `executor`, which runs on one thread or is a strand; the relay link may
// share it.
std::shared_ptr<ObsClient> spawn_obs_client(AppHandle app, RequestOversight oversight, boost::asio::any_io_executor executor,
                      ChannelReceiver<ObsCommand> commands,
                      std::shared_ptr<PendingRequests> pending_requests, ChannelSender<ObsResponse> responses,
                      std::shared_ptr<ObsStateReports> states, ObsClientTimings timings = {});

}  // namespace vornix
