#pragma once

#include "link/websocket_connection.hpp"
#include "obs_client/obs_attempt_failure.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/system/result.hpp>

#include <chrono>

namespace vornix {

// OBS's answer to a request it cannot serve yet: it has identified the client but is still
// loading its scenes and outputs.
inline constexpr std::uint64_t obs_not_ready_status = 207;

// Asks an identified OBS a harmless question (GetVersion) every `probe_interval` until it answers
// with another status than "not ready"; OBS's events meanwhile are skipped. Bounded by the
// connection's opening time limit, which ends the attempt if OBS never gets ready.
boost::asio::awaitable<boost::system::result<void, ObsAttemptFailure>> await_obs_ready(
    WebSocketConnection& connection, std::chrono::steady_clock::duration probe_interval);

}  // namespace vornix
