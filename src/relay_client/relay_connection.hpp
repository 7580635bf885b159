#pragma once

#include "common/peer_close_watch.hpp"
#include "common/write_deadline.hpp"
#include "relay_client/relay_open_failure.hpp"
#include "relay_client/relay_request.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace boost::asio::ssl {
class context;
}

namespace vornix {

// The longest message the relay connection accepts from the backend. The backend's requests are a
// few hundred bytes; the bound keeps a faulty or hostile peer from making the agent hold
// arbitrarily much.
inline constexpr std::size_t relay_message_max = 1024 * 1024;

// What the relay connection hands its reader: a text message, the server's close (with its code
// when it sent one), a message longer than relay_message_max (which ends the connection), or a
// failure that ended the connection. Other frames never surface: binary messages are skipped and
// pings are answered with pongs underneath.
struct RelayFrame {
  enum class Kind { text, closed, too_large, failed };

  static RelayFrame text_message(std::string text) { return {Kind::text, std::move(text), {}}; }
  static RelayFrame closed_by_server(std::optional<std::uint16_t> code) { return {Kind::closed, {}, code}; }
  static RelayFrame message_too_large() { return {Kind::too_large, {}, {}}; }
  static RelayFrame failure(std::string description) { return {Kind::failed, std::move(description), {}}; }

  Kind kind = Kind::failed;
  std::string text;  // the message, or the failure's description
  std::optional<std::uint16_t> close_code;
};

// One WebSocket connection to the backend's relay endpoint, over TLS for wss URLs (certificates
// verified against the system's trust store, with SNI and host name checks). One reader and one
// writer may use it at a time, on the executor it was opened with (a strand).
//
// Every write, the close included, must finish within its WriteDeadline; one that runs out drops
// the connection, and the pending read then fails with "write timed out". A server that sends its
// Close frame has the close limit to hang up; the connection is then dropped, and the read ends
// with the server's close as if it had.
class RelayConnection {
 public:
  using Opened = std::variant<std::shared_ptr<RelayConnection>, RelayOpenFailure>;

  // The whole attempt (name resolution, TCP, TLS, upgrade) must finish within `limit`. TCP
  // keep-alive notices a silently dead network in about a minute.
  static boost::asio::awaitable<Opened> open(boost::asio::any_io_executor executor,
                                             const RelayRequest& request,
                                             boost::asio::ssl::context& tls,
                                             std::chrono::steady_clock::duration limit,
                                             WriteDeadline write_deadline);

  ~RelayConnection();
  RelayConnection(const RelayConnection&) = delete;
  RelayConnection& operator=(const RelayConnection&) = delete;

  boost::asio::awaitable<RelayFrame> read();
  // False when the message could not be written.
  boost::asio::awaitable<bool> write_text(std::string text);
  // Sends a normal close and waits, for a bounded time, for the server's answer.
  boost::asio::awaitable<void> close();
  // Ends the connection at once, without a close frame; a pending read fails.
  void drop();

 private:
  struct Stream;
  RelayConnection(std::shared_ptr<Stream> stream, WriteDeadline write_deadline);

  template <class Write>
  boost::asio::awaitable<void> within_deadline(std::size_t bytes, Write write);

  // Shared with the write watch, which may drop the socket under a stalled write.
  std::shared_ptr<Stream> stream_;
  WriteDeadline write_deadline_;
  WriteWatch write_watch_;
  PeerCloseWatch close_watch_;
};

// The TLS settings of every relay connection: peers verified against the system's trust store
// (which honours SSL_CERT_FILE and SSL_CERT_DIR, as OpenSSL programs do).
std::unique_ptr<boost::asio::ssl::context> make_relay_tls_context();

}  // namespace vornix
