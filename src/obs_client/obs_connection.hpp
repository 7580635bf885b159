#pragma once

#include "common/arrival_signal.hpp"
#include "common/result.hpp"
#include "common/peer_close_watch.hpp"
#include "common/write_deadline.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/system/result.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vornix {

// The largest message taken from OBS. Its answers can be large: a full-resolution screenshot is
// tens of MB of base64.
inline constexpr std::size_t obs_message_max = 64 * 1024 * 1024;

// Messages waiting to be written to OBS. A queue that holds more than this many messages and more
// than this many bytes means OBS is not reading, and further requests are dropped; a burst of small
// requests is only the writer catching up.
inline constexpr std::size_t obs_write_queue_max = 32;
inline constexpr std::size_t obs_write_queue_bytes = 1024 * 1024;

// Why reading a connection ended.
struct ObsReadEnd {
  enum class Kind {
    closed,    // OBS closed the connection, with `close_code` when it gave one
    too_big,   // a message over obs_message_max
    not_text,  // a binary message
    failed,    // the socket failed or was dropped
  };
  Kind kind = Kind::failed;
  std::optional<std::uint16_t> close_code;
  std::string description;
};

// One WebSocket connection to OBS over plain TCP, used on the executor (strand) it was opened
// with: one reader, and a writer task that takes queued messages one at a time. The socket closes
// when the connection is dropped or its last owner lets go.
class ObsConnection : public std::enable_shared_from_this<ObsConnection> {
 public:
  // Opens "ws://" + host + ":" + port with no subprotocol and no extra headers. The whole
  // attempt, and every read and write after it until stay_open(), must finish within `limit`.
  // The error is the text for "[OBS] connect failed: ".
  static boost::asio::awaitable<Result<std::shared_ptr<ObsConnection>>> open(
      boost::asio::any_io_executor executor, std::string_view host, std::uint16_t port,
      std::chrono::steady_clock::duration limit, WriteDeadline write_deadline);

  ~ObsConnection();
  ObsConnection(const ObsConnection&) = delete;
  ObsConnection& operator=(const ObsConnection&) = delete;

  // Lifts the opening time limit once the connection has been identified; from then on each
  // write has its own deadline.
  void stay_open();

  // The next text message, or why there is none: the connection has ended, or a message that is
  // not text arrived. Pings are answered underneath and never surface. OBS's Close frame ends the
  // connection at most `close_limit` later, whether or not OBS then hangs up.
  boost::asio::awaitable<boost::system::result<std::string, ObsReadEnd>> read_text();

  // Writes at once, for the handshake. False when the message could not be written.
  boost::asio::awaitable<bool> write_text(std::string text);

  // Queues a message for the writer task. False when the queue is full: OBS is not reading.
  bool enqueue(std::string text);

  // The writer task: writes the queued messages in order, each within its deadline, and ends
  // when the connection does. A write that runs out drops the connection.
  boost::asio::awaitable<void> write_queued();

  // Drops what is queued, sends a close frame without a status code and ends the connection; at
  // most `close_limit` later the socket is closed whatever OBS does. Never waits.
  void close_soon();

  // Ends the connection at once, without a close frame; a pending read fails.
  void drop();

 private:
  struct Stream;
  ObsConnection(std::unique_ptr<Stream> stream, WriteDeadline write_deadline);
  bool write_queue_full() const;

  std::unique_ptr<Stream> stream_;
  WriteDeadline write_deadline_;
  WriteWatch write_watch_;
  std::deque<std::string> queued_;
  std::size_t queued_bytes_ = 0;
  ArrivalSignal queue_changes_;
  bool closing_ = false;
  bool ended_ = false;
  bool obs_sent_close_ = false;
  std::optional<WriteWatch::Write> closing_write_;
  PeerCloseWatch close_watch_;
};

}  // namespace vornix
