#pragma once

#include "relay_client/relay_request.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace boost::asio::ssl {
class context;
}

namespace vornix {

// What the relay connection hands its reader: a text message, the server's close (with its code
// when it sent one), or a failure that ended the connection. Other frames never surface: binary
// messages are skipped and pings are answered with pongs underneath.
struct RelayFrame {
  enum class Kind { text, closed, failed };

  static RelayFrame text_message(std::string text) { return {Kind::text, std::move(text), {}}; }
  static RelayFrame closed_by_server(std::optional<std::uint16_t> code) { return {Kind::closed, {}, code}; }
  static RelayFrame failure(std::string description) { return {Kind::failed, std::move(description), {}}; }

  Kind kind = Kind::failed;
  std::string text;  // the message, or the failure's description
  std::optional<std::uint16_t> close_code;
};

// Why an attempt to open the relay connection failed.
struct RelayOpenFailure {
  enum class Kind { unbuildable_request, forbidden, failed };
  Kind kind = Kind::failed;
  std::string description;
};

// One WebSocket connection to the backend's relay endpoint, over TLS for wss URLs (certificates
// verified against the system's trust store, with SNI and host name checks). One reader and one
// writer may use it at a time, on the executor it was opened with.
class RelayConnection {
 public:
  using Opened = std::variant<std::shared_ptr<RelayConnection>, RelayOpenFailure>;

  // The whole attempt (name resolution, TCP, TLS, upgrade) must finish within `limit`. TCP
  // keep-alive notices a silently dead network in about a minute.
  static boost::asio::awaitable<Opened> open(boost::asio::any_io_executor executor,
                                             const RelayRequest& request,
                                             boost::asio::ssl::context& tls,
                                             std::chrono::steady_clock::duration limit);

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
  explicit RelayConnection(std::unique_ptr<Stream> stream);

  std::unique_ptr<Stream> stream_;
};

// The TLS settings of every relay connection: peers verified against the system's trust store
// (which honours SSL_CERT_FILE and SSL_CERT_DIR, as OpenSSL programs do).
std::unique_ptr<boost::asio::ssl::context> make_relay_tls_context();

}  // namespace vornix
