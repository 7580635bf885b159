#pragma once

#include <algorithm>
#include <chrono>

namespace vornix {

// The wait before the next attempt of a link that wants to be connected: it starts at `first`,
// doubles with every wait taken, and stays at `longest` (1, 2, 4, 8, 16, 30, 30 … seconds by
// default). A success or a new request to connect starts it over.
class Backoff {
 public:
  using duration = std::chrono::steady_clock::duration;

  explicit Backoff(duration first = std::chrono::seconds{1},
                   duration longest = std::chrono::seconds{30})
      : first_{first}, longest_{longest}, next_{first} {}

  // The wait to take now; the one after it is twice as long, up to the longest.
  duration take() {
    const duration wait = next_;
    next_ = std::min(2 * next_, longest_);
    return wait;
  }

  void reset() { next_ = first_; }

  friend bool operator==(const Backoff&, const Backoff&) = default;

 private:
  duration first_;
  duration longest_;
  duration next_;
};

}  // namespace vornix
