#include "obs_client/obs_response_reader.hpp"

#include "obs_client/obs_messages.hpp"

#include <utility>

namespace vornix {

boost::asio::awaitable<void> read_obs_responses(std::shared_ptr<ObsConnection> connection,
                                                AppHandle app,
                                                std::shared_ptr<PendingRequests> pending_requests,
                                                ChannelSender<ObsResponse> responses,
                                                std::chrono::steady_clock::duration room_wait) {
  while (const auto text = co_await connection->read_text()) {
    const auto message = obs_messages::parse(*text);
    if (!message) continue;
    auto response = obs_messages::request_response(*message);
    if (!response) continue;
    auto correlation_id = pending_requests->take(response->request_id);
    if (!correlation_id) continue;
    ObsResponse answer{std::move(*correlation_id), std::move(response->response_data)};
    // Dropped when the relay link has ended, or has not read for too long.
    co_await responses.send_within(std::move(answer), room_wait);
  }
  pending_requests->clear();
  app.events.emit("obs-status", {{"connected", false}});
}

}  // namespace vornix
