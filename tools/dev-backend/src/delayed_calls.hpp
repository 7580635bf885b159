#pragma once

#include <chrono>
#include <functional>

namespace vornix::dev_backend {

// Runs a function later on the server's thread. An interface so that the domain keeps no timers
// of its own and tests can move time by hand.
class DelayedCalls {
 public:
  virtual ~DelayedCalls() = default;

  virtual void call_after(std::chrono::milliseconds delay, std::function<void()> call) = 0;
};

}  // namespace vornix::dev_backend
