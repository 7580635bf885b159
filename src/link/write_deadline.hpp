#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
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

// Watches the writes of one connection, which run one at a time, with a single timer: each write
// notes by when it must have finished, and the timer wakes only when that time may have passed.
// A timer armed and cancelled for every message cost two system calls per message; this one is
// armed at most once per deadline while the link is busy. `on_expiry` runs when a write is still
// unfinished at its deadline. Everything happens on `executor`, which must be the connection's
// strand, so that `on_expiry` may close the socket under the write that has stalled.
class WriteWatch {
 public:
  // Marks its write finished when it goes.
  class Write {
   public:
    Write(std::shared_ptr<struct WriteWatchState> state, std::uint64_t number) : state_{std::move(state)}, number_{number} {}
    ~Write();
    Write(Write&& other) noexcept = default;
    Write& operator=(Write&& other) noexcept = default;

   private:
    std::shared_ptr<struct WriteWatchState> state_;
    std::uint64_t number_ = 0;
  };

  WriteWatch(boost::asio::any_io_executor executor, std::function<void()> on_expiry);
  ~WriteWatch();
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  // A write (or a close) that must finish within `limit`; it replaces the one before.
  [[nodiscard]] Write start(std::chrono::steady_clock::duration limit);

 private:
  std::shared_ptr<struct WriteWatchState> state_;
};

}  // namespace vornix
