#pragma once

#include "obs_client/obs_connection.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vornix {

// Answers each Hello with an Identify until OBS says Identified, and then answers the negotiated
// RPC version (null when OBS named none). Nothing when the connection ends, a message is not
// text or not JSON, or any other message comes first: OBS refused or does not speak the protocol.
boost::asio::awaitable<std::optional<nlohmann::json>> identify_with_obs(ObsConnection& connection,
                                                                      std::string password);

}  // namespace vornix
