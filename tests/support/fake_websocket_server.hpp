#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vornix::testing {

// The opening request of a connection, as the server received it.
struct UpgradeRequest {
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string server_name = {};  // the host name the client gave for TLS (SNI), if any
};

// One accepted WebSocket connection, seen from the server's side.
class FakeWebSocketPeer {
 public:
  virtual ~FakeWebSocketPeer() = default;

  // The next text message; nothing when the connection ended or another kind arrived.
  virtual boost::asio::awaitable<std::optional<std::string>> receive_text() = 0;
  virtual boost::asio::awaitable<void> send_text(std::string text) = 0;
  virtual boost::asio::awaitable<void> send_binary(std::string bytes) = 0;
  virtual boost::asio::awaitable<void> ping(std::string payload) = 0;
  // A close frame with this code, then the closing handshake.
  virtual boost::asio::awaitable<void> close(std::uint16_t code) = 0;
  // A close frame with this code (0: none), and then silence: the TCP connection stays open,
  // unread, until the client hangs up.
  virtual boost::asio::awaitable<void> close_and_hold(std::uint16_t code) = 0;
  // Ends the connection without a close frame.
  virtual void drop() = 0;
  // Waits until the peer closes or drops the connection; true when it sent a close frame.
  virtual boost::asio::awaitable<bool> wait_for_close() = 0;
  // The payloads of the Pong frames that arrived so far. Control frames are only taken in while
  // reading, so a Pong is seen by a read that follows it.
  virtual std::vector<std::string> pongs() const = 0;

  virtual const UpgradeRequest& request() const = 0;
};

// The certificate chain and private key (PEM files) a server speaks TLS with.
struct TlsIdentity {
  std::filesystem::path certificate;
  std::filesystem::path private_key;
};

// A WebSocket server on 127.0.0.1 and a free port (or the one given, to stand for a peer that
// restarts) that plays a script per connection, for what a real peer cannot be made to do on
// demand. Runs on the given executor until destroyed. With a
// TLS identity it speaks wss; a client that gives up during the TLS handshake never reaches the
// upgrade, so it leaves no request behind.
class FakeWebSocketServer {
 public:
  using Script = std::function<boost::asio::awaitable<void>(FakeWebSocketPeer&)>;
  // An HTTP status to refuse the upgrade with, or nothing to accept it.
  using UpgradeDecision = std::function<std::optional<unsigned>(const UpgradeRequest&)>;

  FakeWebSocketServer(boost::asio::any_io_executor executor, Script script,
                      UpgradeDecision decide = {}, std::optional<TlsIdentity> tls = std::nullopt,
                      std::uint16_t port = 0);
  ~FakeWebSocketServer();
  FakeWebSocketServer(const FakeWebSocketServer&) = delete;
  FakeWebSocketServer& operator=(const FakeWebSocketServer&) = delete;

  std::uint16_t port() const;
  // Every opening request received so far, accepted or refused.
  std::vector<UpgradeRequest> requests() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vornix::testing
