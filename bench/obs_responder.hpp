#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <thread>

namespace vornix::bench {

// A minimal obs-websocket v5 server on 127.0.0.1 and a free port, on a thread of its own so that
// it never waits for the bench's client: Hello without authentication, Identified for any
// Identify, and every Request answered at once with a successful RequestResponse. A connection is
// served one message at a time (read, then answer), as fast as its client sends.
class ObsResponder {
 public:
  ObsResponder();
  ~ObsResponder();
  ObsResponder(const ObsResponder&) = delete;
  ObsResponder& operator=(const ObsResponder&) = delete;

  std::uint16_t port() const { return port_; }

  // Connections that identified and are still open.
  std::size_t identified_connections() const { return identified_connections_; }
  // When the latest Identified was sent; nothing before the first.
  std::optional<std::chrono::steady_clock::time_point> last_identified_at() const;

 private:
  boost::asio::awaitable<void> accept_connections();
  boost::asio::awaitable<void> serve(boost::asio::ip::tcp::socket socket);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::atomic<std::size_t> identified_connections_{0};
  std::atomic<std::chrono::steady_clock::rep> last_identified_at_{0};  // 0: never
  std::thread thread_;
};

}  // namespace vornix::bench
