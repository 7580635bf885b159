#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>

namespace vornix {

// Ends a connection whose peer has sent its Close frame but keeps the TCP connection open. The
// WebSocket layer answers the Close and then waits for the peer to hang up, for as long as the
// peer likes, and the link would go on counting as connected all that while. Used on the
// connection's strand; `drop` never runs once the watch has gone.
class PeerCloseWatch {
 public:
  PeerCloseWatch(boost::asio::any_io_executor executor, std::chrono::steady_clock::duration limit,
                 std::function<void()> drop);

  // The peer's Close frame has arrived: `drop` runs `limit` from now, unless the peer hangs up
  // first and the connection goes before then.
  void peer_closed();

 private:
  boost::asio::steady_timer timer_;
  std::chrono::steady_clock::duration limit_;
  std::function<void()> drop_;
  bool armed_ = false;
};

}  // namespace vornix
