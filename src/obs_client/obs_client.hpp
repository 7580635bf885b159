#pragma once

#include "common/app_handle.hpp"
#include "common/arrival_signal.hpp"
#include "link/backoff.hpp"
#include "common/bounded_channel.hpp"
#include "forwarding/byte_budget.hpp"
#include "forwarding/obs_command.hpp"
#include "forwarding/obs_response.hpp"
#include "forwarding/direct_hand_over.hpp"
#include "forwarding/obs_state_reports.hpp"
#include "link/write_deadline.hpp"
#include "link/websocket_connection.hpp"
#include "obs_client/obs_endpoint.hpp"
#include "obs_client/obs_link_machine.hpp"
#include "obs_client/obs_response_reader.hpp"
#include "obs_client/pending_requests.hpp"
#include "permission/request_oversight.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace vornix {

// The most bytes of OBS's answers that wait for the relay link at once: two of the largest.
inline constexpr std::size_t obs_response_budget = 2 * obs_message_max;

// What the link's own tasks report back: a machine input, with the connection a successful
// attempt opened.
struct ObsTaskReport {
  ObsTaskReport() = default;  // for the channel; never sent
  ObsTaskReport(ObsLinkInput input_, std::shared_ptr<WebSocketConnection> opened_ = nullptr)
      : input{std::move(input_)}, opened{std::move(opened_)} {}

  ObsLinkInput input;
  std::shared_ptr<WebSocketConnection> opened;
};

struct ObsClientTimings {
  // The waits between attempts while OBS cannot be reached.
  Backoff backoff{};
  // A server that accepts the connection but never completes the handshake must not hold the
  // link: the whole attempt gets this long.
  std::chrono::steady_clock::duration attempt_limit = std::chrono::seconds{10};
  // A response waits this long for room towards the relay link before it is dropped, so that
  // reading OBS never stops for good.
  std::chrono::steady_clock::duration response_room_wait = std::chrono::seconds{10};
  WriteDeadline write_deadline{};
};

// The link to OBS Studio's WebSocket server: carries out what ObsLinkMachine decides. It takes
// commands from the OBS command channel at any time (an attempt, a wait or a slow OBS never holds
// them up), runs attempts, the retry wait and each connection's reader and writer as tasks of
// their own, reports its state to the relay link through `states`, and "obs-status", "obs-state"
// and the "[OBS] " lines through `app`.
class ObsClient final : public ObsRequestTaker {
 public:
  // Every task of the link runs on `executor`, one thread or a strand. `oversight` checks each
  // request again as it is written, and hears what became of it.
  ObsClient(AppHandle app, RequestOversight oversight, boost::asio::any_io_executor executor,
            ChannelReceiver<ObsCommand> commands, std::shared_ptr<PendingRequests> pending_requests,
            ChannelSender<ObsResponse> responses, std::shared_ptr<ObsStateReports> states,
            ObsClientTimings timings = {});
  ~ObsClient();

  // Runs for as long as the runtime does.
  boost::asio::awaitable<void> run();

  // From now on OBS's answers go straight to `relay` when it can take them.
  void hand_answers_to(std::weak_ptr<ObsAnswerTaker> relay) { relay_ = std::move(relay); }

  bool forward_now(ObsRequest& request) override;

 private:
  boost::asio::awaitable<ObsLinkInput> next_input();
  void carry_out(ObsLinkAction action);
  void start_attempt(obs_link_action::StartAttempt attempt);
  void adopt_connection();
  void forward(ObsRequest request);
  void refuse(const ObsRequest& request, const std::string& refusal);
  ObsResponseRoute response_route() const;
  // Settles a request that never reaches OBS, with a line that starts with `why`.
  void drop_request(const ObsRequest& request, std::string_view why);

  AppHandle app_;
  RequestOversight oversight_;
  boost::asio::any_io_executor executor_;
  ChannelReceiver<ObsCommand> commands_;
  std::shared_ptr<PendingRequests> pending_requests_;
  ChannelSender<ObsResponse> responses_;
  std::shared_ptr<ObsStateReports> states_;
  ObsClientTimings timings_;
  ObsLinkMachine machine_;

  BoundedChannel<ObsTaskReport> reports_;
  std::shared_ptr<ArrivalSignal> arrivals_;
  boost::asio::steady_timer retry_timer_;
  std::optional<std::uint64_t> retry_round_;
  std::shared_ptr<ByteBudget> response_budget_;

  std::shared_ptr<WebSocketConnection> opened_;  // from the report being handled
  std::uint64_t opened_round_ = 0;
  std::shared_ptr<WebSocketConnection> connection_;
  std::weak_ptr<ObsAnswerTaker> relay_;
};

// Starts the OBS link on `executor`, which runs on one thread or is a strand; the relay link may
// share it.
std::shared_ptr<ObsClient> spawn_obs_client(AppHandle app, RequestOversight oversight, boost::asio::any_io_executor executor,
                      ChannelReceiver<ObsCommand> commands,
                      std::shared_ptr<PendingRequests> pending_requests, ChannelSender<ObsResponse> responses,
                      std::shared_ptr<ObsStateReports> states, ObsClientTimings timings = {});

}  // namespace vornix
