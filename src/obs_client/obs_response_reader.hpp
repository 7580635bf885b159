#pragma once

#include "async/bounded_channel.hpp"
#include "forwarding/byte_budget.hpp"
#include "diagnostics/diagnostic_sink.hpp"
#include "forwarding/direct_hand_over.hpp"
#include "forwarding/obs_response.hpp"
#include "link/websocket_connection.hpp"
#include "forwarding/activity_log.hpp"
#include "obs_client/pending_requests.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace vornix {

// Where the read task hands OBS's answers, and how long it waits for room there.
struct ObsResponseRoute {
  std::shared_ptr<PendingRequests> pending_requests;
  // Hears what became of every pending request; outlives the read task.
  ActivityLog& activity;
  // Takes an answer at once when it can; the others take `responses`.
  std::weak_ptr<ObsAnswerTaker> relay;
  ChannelSender<ObsResponse> responses;
  // Bounds the bytes of the answers that wait for the relay link, whatever their number.
  std::shared_ptr<ByteBudget> budget;
  // A response waits this long for room before it is dropped, so that reading OBS never stops
  // for good behind a relay link that does not read.
  std::chrono::steady_clock::duration room_wait;
};

// Hands an answer to the relay link, holding `size` bytes of the route's budget until it has been
// sent; writes a line when there is no room for it within the route's wait.
boost::asio::awaitable<void> hand_back(ObsResponseRoute route, std::string correlation_id,
                                       nlohmann::json response_data, std::size_t size,
                                       DiagnosticSink& diagnostics);

// The read task of one identified connection: hands the answer to every pending request back
// under its correlation id and drops everything else (events, unknown ids, text that is not
// JSON). Answers why it ended: the connection ended, or a message that is not text arrived.
boost::asio::awaitable<ReadEnd> read_obs_responses(std::shared_ptr<WebSocketConnection> connection,
                                                      ObsResponseRoute route,
                                                      DiagnosticSink& diagnostics);

}  // namespace vornix
