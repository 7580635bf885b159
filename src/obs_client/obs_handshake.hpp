#pragma once

#include "obs_client/obs_attempt_failure.hpp"
#include "link/websocket_connection.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/system/result.hpp>
#include <nlohmann/json.hpp>

#include <string>

namespace vornix {

// Answers each Hello with an Identify until OBS says Identified, and then answers the negotiated
// RPC version (null when OBS named none). Fails when the connection ends, a message is not text
// or not JSON, or any other message comes first; when OBS closes with its "authentication
// failed" code, the failure says that OBS refused the password.
boost::asio::awaitable<boost::system::result<nlohmann::json, ObsAttemptFailure>> identify_with_obs(
    WebSocketConnection& connection, std::string password);

}  // namespace vornix
