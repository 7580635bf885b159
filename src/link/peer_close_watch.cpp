#include "link/peer_close_watch.hpp"

#include <utility>

namespace vornix {

PeerCloseWatch::PeerCloseWatch(boost::asio::any_io_executor executor, std::chrono::steady_clock::duration limit,
                               std::function<void()> drop)
    : timer_{std::move(executor)}, limit_{limit}, drop_{std::move(drop)} {}

void PeerCloseWatch::peer_closed() {
  if (armed_) return;
  armed_ = true;
  timer_.expires_after(limit_);
  // The timer goes with the watch, which cancels the wait: `this` is only used while it lives.
  timer_.async_wait([this](const boost::system::error_code& error) {
    if (!error) drop_();
  });
}

}  // namespace vornix
