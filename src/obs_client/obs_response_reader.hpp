#pragma once

#include "common/app_handle.hpp"
#include "common/bounded_channel.hpp"
#include "common/obs_response.hpp"
#include "obs_client/obs_connection.hpp"
#include "obs_client/pending_requests.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>

namespace vornix {

// The read task of one identified connection: hands the answer to every pending request back
// under its correlation id and drops everything else (events, unknown ids, text that is not
// JSON). When the connection ends, or a message that is not text arrives, it clears the pending
// table and reports "obs-status" false.
boost::asio::awaitable<void> read_obs_responses(std::shared_ptr<ObsConnection> connection,
                                                AppHandle app,
                                                std::shared_ptr<PendingRequests> pending_requests,
                                                ChannelSender<ObsResponse> responses,
                                                std::chrono::steady_clock::duration room_wait);

}  // namespace vornix
