#pragma once

#include "link/peer_close_watch.hpp"
#include "link/websocket_target.hpp"
#include "link/write_deadline.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/result.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace boost::asio::ssl {
class context;
}

namespace vornix {

// The close code of a connection that has done its job.
inline constexpr std::uint16_t websocket_close_normal = 1000;

// What one kind of link allows its connections.
struct ConnectionLimits {
  // Name resolution, TCP, TLS and the upgrade together, and every read and write after them until
  // stay_open(): a server that accepts and then says nothing must not hold an attempt.
  std::chrono::steady_clock::duration open_limit = std::chrono::seconds{10};
  // The longest message taken in; a longer one ends the connection.
  std::size_t message_max = 1024 * 1024;
  // How long the closing handshake may take, from either side: a peer that never answers our
  // Close, or that sends its own and never hangs up, is dropped this long after.
  std::chrono::steady_clock::duration close_limit = std::chrono::seconds{1};
  WriteDeadline write_deadline{};
  // The write queue is full when it holds this many messages and this many bytes: a burst of
  // small messages is only the writer catching up, a full queue means the peer is not reading.
  std::size_t queued_messages_max = 32;
  std::size_t queued_bytes_max = 1024 * 1024;
};

// The server answered the upgrade with another HTTP status.
struct OpenDeclined {
  unsigned status = 0;
  std::string description;
};

// The proxy answered the request for a tunnel with another status than 2xx.
struct TunnelRefused {
  std::string proxy;        // the proxy's address, "HOST:PORT"
  std::string description;  // "407 Proxy Authentication Required"
};

// Anything else that ended an attempt: name resolution, TCP, TLS, the time limit.
struct OpenFailed {
  std::string description;
};

// Why reading a connection ended.
struct ReadEnd {
  enum class Kind {
    closed,     // the peer closed the connection, with `close_code` when it gave one
    too_large,  // a message over the limit, which ends the connection
    not_text,    // a binary message; the connection goes on
    unanswered,  // the peer did not answer the ping that was to prove the connection
    failed,      // the socket failed, a write ran out of time, or the connection was dropped
  };
  Kind kind = Kind::failed;
  std::optional<std::uint16_t> close_code;
  std::string description;
};

using ReadResult = boost::system::result<std::string, ReadEnd>;

// One WebSocket client connection, plain or TLS, used on the executor (a strand) it was opened
// with: one reader at a time, and any number of senders whose messages leave in order. A write
// starts in the turn its message is queued when none is under way, and each runs under its
// deadline; one that runs out drops the connection. The socket closes when the connection is
// dropped or its last owner lets go.
class WebSocketConnection : public std::enable_shared_from_this<WebSocketConnection> {
 public:
  using Opened = std::variant<std::shared_ptr<WebSocketConnection>, OpenDeclined, TunnelRefused, OpenFailed>;

  // Opens the target with no subprotocol, no user agent and the target's extra headers, through
  // the target's HTTP proxy when it names one. A wss target needs `tls`: the settings the
  // server's certificate is checked with (host name and SNI come from the target). TCP keep-alive
  // notices a silently dead network in about a minute.
  static boost::asio::awaitable<Opened> open(boost::asio::any_io_executor executor, const WebSocketTarget& target,
                                             const ConnectionLimits& limits,
                                             boost::asio::ssl::context* tls = nullptr);

  ~WebSocketConnection();
  WebSocketConnection(const WebSocketConnection&) = delete;
  WebSocketConnection& operator=(const WebSocketConnection&) = delete;

  // Lifts the opening time limit once the link's own handshake is done; from then on each write
  // has its own deadline and nothing else is timed.
  void stay_open();

  // The next message, or why there is none. Pings are answered underneath and never surface. The
  // peer's Close frame ends the connection at most the close limit later, whether or not the peer
  // then hangs up.
  boost::asio::awaitable<ReadResult> read();

  // Queues a text message; false when the queue is full or the connection is closing or gone.
  bool send(std::string text);

  // Sends a ping ahead of the queued messages; a peer that has not answered it within `limit` has
  // the connection dropped, and the read under way ends as unanswered. Asking again while a proof
  // runs changes nothing.
  void prove_alive(std::chrono::steady_clock::duration limit);

  // Whether send() would take a message now.
  bool has_room() const { return !ended_ && !close_code_ && !queue_full(); }

  // Drops what is queued, sends a Close frame (with `code`, or none) after the write under way,
  // and ends the connection; at most the close limit later the socket is closed whatever the peer
  // does. Never waits.
  void close(std::optional<std::uint16_t> code);

  // Ends the connection at once, without a Close frame; a pending read fails.
  void drop();

 private:
  struct Stream;
  WebSocketConnection(std::unique_ptr<Stream> stream, const ConnectionLimits& limits);
  bool queue_full() const;
  void discard_queue();
  void write_next();
  void written(const boost::system::error_code& error);
  void send_close();
  void end_after_failure(std::string why);

  std::unique_ptr<Stream> stream_;
  ConnectionLimits limits_;
  WriteWatch write_watch_;
  std::optional<WriteWatch::Write> deadline_;  // of the write or the close under way
  std::string being_written_;                  // the message the write under way reads from
  bool writing_ = false;                       // a write or the close is under way
  PeerCloseWatch close_watch_;
  boost::asio::steady_timer proof_timer_;  // runs while a ping waits for its answer
  bool ping_wanted_ = false;               // a ping goes before the next queued message
  bool proving_ = false;
  bool unanswered_ = false;
  std::deque<std::string> queued_;
  std::size_t queued_bytes_ = 0;
  std::optional<std::optional<std::uint16_t>> close_code_;  // set once close() was asked for
  bool ended_ = false;
  bool peer_sent_close_ = false;
  std::string end_reason_;  // why this side ended the connection, for the reader to tell
};

// The TLS settings of wss connections: peers verified against the system's trust store (which
// honours SSL_CERT_FILE and SSL_CERT_DIR, as OpenSSL programs do).
std::unique_ptr<boost::asio::ssl::context> make_tls_client_context();

}  // namespace vornix
