#pragma once

#include <chrono>
#include <functional>

namespace vornix::dev_backend {

// The server's time: runs a function later on the server's thread, and says what time it is. An
// interface so that the domain keeps no timers or clocks of its own and tests can move time by
// hand.
class DelayedCalls {
 public:
  virtual ~DelayedCalls() = default;

  virtual void call_after(std::chrono::milliseconds delay, std::function<void()> call) = 0;

  // Wall-clock time, so that a date taken from it keeps its meaning beyond the process.
  virtual std::chrono::system_clock::time_point now() const = 0;
};

}  // namespace vornix::dev_backend
