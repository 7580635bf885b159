#pragma once

#include "vocabulary/result.hpp"
#include "link/websocket_connection.hpp"
#include "link/websocket_target.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vornix {

// The largest message taken from OBS. Its answers can be large: a full-resolution screenshot is
// tens of MB of base64.
inline constexpr std::size_t obs_message_max = 64 * 1024 * 1024;

// OBS's WebSocket server at a host and port, with the bare opening request OBS expects. The host
// is used exactly as given, so an IPv6 address without brackets, or a host with a space, makes an
// address that does not parse; the error is the text for "[OBS] connect failed: ".
Result<WebSocketTarget> obs_target(std::string_view host, std::uint16_t port);

// What a connection to OBS allows: `attempt_limit` for opening it and identifying, OBS's message
// size, a second for the closing handshake, and a write queue whose filling up means OBS is not
// reading.
ConnectionLimits obs_connection_limits(std::chrono::steady_clock::duration attempt_limit, WriteDeadline write_deadline);

}  // namespace vornix
