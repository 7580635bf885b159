#include "lib/obs_status_forwarder.hpp"

#include "common/spawn_task.hpp"

#include <utility>

namespace vornix {

ObsStatusForwarder::ObsStatusForwarder(ChannelSender<RelayCommand> relay_commands,
                                       boost::asio::any_io_executor runtime)
    : relay_commands_{std::move(relay_commands)}, runtime_{std::move(runtime)} {}

void ObsStatusForwarder::forward(bool obs_connected) {
  {
    std::scoped_lock lock{mutex_};
    unsent_.push_back(obs_connected);
    if (std::exchange(draining_, true)) return;
  }
  // Outside the lock: the task may start right here, on this thread.
  spawn_task(runtime_, shared_from_this()->drain());
}

boost::asio::awaitable<void> ObsStatusForwarder::drain() {
  const auto self = shared_from_this();
  for (;;) {
    bool obs_connected = false;
    {
      std::scoped_lock lock{mutex_};
      if (unsent_.empty()) {
        draining_ = false;
        co_return;
      }
      obs_connected = unsent_.front();
      unsent_.pop_front();
    }
    // A closed channel means the relay link has ended; the state has nowhere to go.
    co_await relay_commands_.send(
        relay_command::ObsStatus{obs_connected ? "connected" : "disconnected"});
  }
}

}  // namespace vornix
