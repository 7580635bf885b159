/*
 * Watches a connection's writes with one shared state and one timer. start() records a deadline
 * and arms the timer only when it is idle or set to wake too late. Each wake-up either re-arms for
 * a deadline still ahead or runs the expiry callback. A finished write clears the deadline through
 * its handle, so later wake-ups find nothing to expire.
 */
#include "link/write_deadline.hpp"

#include <optional>
#include <utility>

namespace vornix {

struct WriteWatchState {
  using Clock = std::chrono::steady_clock;

  WriteWatchState(boost::asio::any_io_executor executor, std::function<void()> expiry)
      : timer{std::move(executor)}, on_expiry{std::move(expiry)} {}

  void arm() {
    armed_for = *deadline;
    timer.expires_at(*deadline);
    timer.async_wait([self = weak_self](const boost::system::error_code& error) {
      const auto state = self.lock();
      // An aborted wait means a newer arm() replaced it or the watch's destructor stopped it; the
      // weak pointer lets the state go with its watch.
      if (!state || error == boost::asio::error::operation_aborted) return;
      state->woken();
    });
  }

  void woken() {
    armed_for.reset();
    if (stopped || !deadline) return;
    // Woken for an earlier deadline that a later write has since moved on: sleep until the new
    // one.
    if (Clock::now() < *deadline) {
      arm();
      return;
    }
    deadline.reset();
    on_expiry();
  }

  boost::asio::steady_timer timer;
  std::function<void()> on_expiry;
  std::weak_ptr<WriteWatchState> weak_self;
  std::optional<Clock::time_point> deadline;   // of the write in progress
  std::optional<Clock::time_point> armed_for;  // when the timer will wake
  std::uint64_t current = 0;                   // the number of the write in progress
  bool stopped = false;
};

WriteWatch::Write::~Write() {
  // A handle of an older write leaves a newer write's deadline alone.
  if (state_ && state_->current == number_) state_->deadline.reset();
}

WriteWatch::WriteWatch(boost::asio::any_io_executor executor, std::function<void()> on_expiry)
    : state_{std::make_shared<WriteWatchState>(std::move(executor), std::move(on_expiry))} {
  state_->weak_self = state_;
}

WriteWatch::~WriteWatch() {
  state_->stopped = true;
  state_->timer.cancel();
}

WriteWatch::Write WriteWatch::start(std::chrono::steady_clock::duration limit) {
  state_->deadline = WriteWatchState::Clock::now() + limit;
  // Armed for later than this write may take (after a long one): woken sooner instead.
  if (!state_->armed_for || *state_->armed_for > *state_->deadline) state_->arm();
  return Write{state_, ++state_->current};
}

}  // namespace vornix
