#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vornix::bench {

// A WebSocket on loopback that carries text messages, for every peer the bench plays: the OBS-like
// responder, the relay endpoint and the OBS-protocol client. This file's implementation is the
// bench's only Beast code (it takes a minute to compile). At most one receive and one send may be
// under way at a time, both on the socket's executor. TCP_NODELAY is on: the bench's own sockets
// must not add Nagle's waits to what is measured.
class MessageSocket {
 public:
  virtual ~MessageSocket() = default;

  // The next text message; nothing once the connection has ended (binary messages are skipped).
  virtual boost::asio::awaitable<std::optional<std::string>> receive() = 0;
  // False when the connection has ended.
  virtual boost::asio::awaitable<bool> send(std::string text) = 0;
  // Ends the connection at once, without a closing handshake; a pending receive then ends.
  virtual void drop() = 0;
};

// What a server sees of a client's opening request.
struct UpgradeSeen {
  std::string target;
  std::string authorization;  // the Authorization header's value, empty when there is none
};

// Whether to accept an upgrade; a refused one is answered with 403.
using UpgradeCheck = std::function<bool(const UpgradeSeen&)>;

// Reads the opening request from an accepted connection and completes the upgrade; nothing when
// the client went away or `check` refused it.
boost::asio::awaitable<std::unique_ptr<MessageSocket>> accept_message_socket(
    boost::asio::ip::tcp::socket socket, UpgradeCheck check);

// Connects to ws://127.0.0.1:<port><target>; nothing when the connection or the upgrade failed.
boost::asio::awaitable<std::unique_ptr<MessageSocket>> connect_message_socket(
    boost::asio::any_io_executor executor, std::uint16_t port, std::string target);

}  // namespace vornix::bench
