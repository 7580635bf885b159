#pragma once

#include "link/websocket_connection.hpp"
#include "link/websocket_target.hpp"
#include "platform/platform.hpp"
#include "relay_client/relay_open_failure.hpp"
#include "relay_client/relay_request.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <variant>

namespace vornix {

// The longest message the relay connection accepts from the backend. The backend's requests are a
// few hundred bytes; the bound keeps a faulty or hostile peer from making the agent hold
// arbitrarily much.
inline constexpr std::size_t relay_message_max = 1024 * 1024;

// What a connection to the backend allows: `attempt_limit` for name resolution, TCP, TLS and the
// upgrade together, five seconds for the closing handshake (which a vanished server never
// completes), and a write queue large enough for OBS's largest answers.
ConnectionLimits relay_connection_limits(std::chrono::steady_clock::duration attempt_limit,
                                         WriteDeadline write_deadline);

// Where the request goes: its URL, its headers, and the proxy the system names for it.
boost::system::result<WebSocketTarget, RelayOpenFailure> relay_target(const RelayRequest& request,
                                                                      const platform::ProxyVariables& proxies);

using RelayOpened = std::variant<std::shared_ptr<WebSocketConnection>, RelayOpenFailure>;

// Opens the relay connection to the target, over TLS for wss URLs (`tls` checks the server's
// certificate), and tells the backend's and the proxy's refusals apart. The connection is ready
// for use: no time limit but each write's runs on it.
boost::asio::awaitable<RelayOpened> open_relay(boost::asio::any_io_executor executor, const WebSocketTarget& target,
                                               boost::asio::ssl::context& tls, const ConnectionLimits& limits);

}  // namespace vornix
