#pragma once

#include "message_socket.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vornix::bench {

// The backend's relay endpoint as far as the bench needs it: a WebSocket server on 127.0.0.1 and
// a free port that accepts an upgrade to /user/obs-agent/relay carrying the expected access token
// and refuses any other with 403 (all of them until it is told the token). It only accepts: the bench sends the requests and reads the
// answers over the accepted connection itself. Runs on the bench's executor, and is used there.
class RelayEndpoint {
 public:
  explicit RelayEndpoint(boost::asio::any_io_executor executor);
  ~RelayEndpoint();
  RelayEndpoint(const RelayEndpoint&) = delete;
  RelayEndpoint& operator=(const RelayEndpoint&) = delete;

  std::uint16_t port() const { return port_; }
  void expect_access_token(const std::string& access_token) {
    expected_authorization_ = "Bearer " + access_token;
  }

  // The latest connection accepted, and when its upgrade was accepted; null before the first.
  const std::shared_ptr<MessageSocket>& connection() const { return connection_; }
  std::optional<std::chrono::steady_clock::time_point> accepted_at() const { return accepted_at_; }
  std::size_t accepted() const { return accepted_; }
  std::size_t refused() const { return refused_; }

 private:
  boost::asio::awaitable<void> accept_connections();
  boost::asio::awaitable<void> upgrade(boost::asio::ip::tcp::socket socket);
  bool acceptable(const UpgradeSeen& upgrade) const;

  boost::asio::ip::tcp::acceptor acceptor_;
  const std::uint16_t port_;
  std::string expected_authorization_;  // empty: refuse every upgrade
  std::shared_ptr<MessageSocket> connection_;
  std::optional<std::chrono::steady_clock::time_point> accepted_at_;
  std::size_t accepted_ = 0;
  std::size_t refused_ = 0;
  // Tells the accept loop, which may outlive this object until its cancelled accept completes,
  // that nothing of it is left to touch.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vornix::bench
