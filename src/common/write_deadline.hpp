#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace vornix {

// How long one WebSocket message may take to leave: a fixed allowance plus the time the message
// needs at the slowest rate still counted as a working link. A peer that stops reading makes the
// write run out, and the link is then treated as dead.
struct WriteDeadline {
  std::chrono::steady_clock::duration allowance = std::chrono::seconds{10};
  std::size_t slowest_bytes_per_second = 256 * 1024;

  std::chrono::steady_clock::duration for_message(std::size_t bytes) const {
    return allowance + std::chrono::seconds{bytes / slowest_bytes_per_second};
  }
};

// Runs `on_expiry` once `limit` has passed, unless disarmed first (by destruction at the latest).
// Both happen on `executor`, which must be the connection's strand, so that `on_expiry` may
// close the socket under a write that has stalled.
class WriteWatchdog {
 public:
  WriteWatchdog(boost::asio::any_io_executor executor, std::chrono::steady_clock::duration limit,
                std::function<void()> on_expiry)
      : state_{std::make_shared<State>(std::move(executor))} {
    state_->timer.expires_after(limit);
    state_->timer.async_wait([state = state_, on_expiry = std::move(on_expiry)](
                                 const boost::system::error_code& error) {
      // A write that finished just as the timer ran out has disarmed it already.
      if (!error && !state->disarmed) on_expiry();
    });
  }
  ~WriteWatchdog() { disarm(); }
  WriteWatchdog(const WriteWatchdog&) = delete;
  WriteWatchdog& operator=(const WriteWatchdog&) = delete;

  void disarm() {
    state_->disarmed = true;
    state_->timer.cancel();
  }

 private:
  struct State {
    explicit State(boost::asio::any_io_executor executor) : timer{std::move(executor)} {}
    boost::asio::steady_timer timer;
    bool disarmed = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace vornix
