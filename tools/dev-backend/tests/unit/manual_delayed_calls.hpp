#pragma once

#include "delayed_calls.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <utility>

namespace vornix::dev_backend::testing {

// Time that moves only when a test says so.
class ManualDelayedCalls final : public DelayedCalls {
 public:
  void call_after(std::chrono::milliseconds delay, std::function<void()> call) override {
    due_.emplace(now_ + delay, std::move(call));
  }

  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::time_point{now_};
  }

  // Makes every call that falls due by then, in time order, including calls scheduled meanwhile.
  void advance(std::chrono::milliseconds by) {
    const auto until = now_ + by;
    while (!due_.empty() && due_.begin()->first <= until) {
      auto next = due_.extract(due_.begin());
      now_ = next.key();
      next.mapped()();
    }
    now_ = until;
  }

 private:
  std::chrono::milliseconds now_{0};
  std::multimap<std::chrono::milliseconds, std::function<void()>> due_;
};

}  // namespace vornix::dev_backend::testing
