#pragma once

#include "common/result.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vornix {

// One WebSocket connection to OBS over plain TCP. One reader and one writer may use it at the
// same time, both on the executor it was opened with. The socket closes when the last owner
// lets go, without a close frame unless close() was called.
class ObsConnection {
 public:
  // Opens "ws://" + host + ":" + port with no subprotocol and no extra headers. The whole
  // attempt, and every read and write after it until stay_open(), must finish within `limit`.
  // The error is the text for "[OBS] connect failed: ".
  static boost::asio::awaitable<Result<std::shared_ptr<ObsConnection>>> open(
      boost::asio::any_io_executor executor, std::string_view host, std::uint16_t port,
      std::chrono::steady_clock::duration limit);

  ~ObsConnection();
  ObsConnection(const ObsConnection&) = delete;
  ObsConnection& operator=(const ObsConnection&) = delete;

  // Lifts the opening time limit once the connection has been identified. Closing still has one.
  void stay_open();

  // The next text message; nothing once the connection has ended or failed, or when a message
  // that is not text arrives. Pings are answered underneath and never surface.
  boost::asio::awaitable<std::optional<std::string>> read_text();

  // False when the message could not be written.
  boost::asio::awaitable<bool> write_text(std::string text);

  // Sends a close frame without a status code and waits, for a bounded time, for the close to
  // complete. Failures are of no interest to the caller.
  boost::asio::awaitable<void> close();

 private:
  struct Stream;
  explicit ObsConnection(std::unique_ptr<Stream> stream);

  std::unique_ptr<Stream> stream_;
};

}  // namespace vornix
