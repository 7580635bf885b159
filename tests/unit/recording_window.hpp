#pragma once

#include "state/window_control.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace vornix::testing {

// A window that only notes what it was asked to do.
class RecordingWindow final : public WindowControl {
 public:
  void show_and_focus() override { note("show_and_focus"); }
  void minimize() override { note("minimize"); }
  void resize(std::uint32_t width, std::uint32_t height) override {
    note("resize " + std::to_string(width) + "x" + std::to_string(height));
  }

  std::vector<std::string> requests() const {
    std::scoped_lock lock{mutex_};
    return requests_;
  }

 private:
  void note(std::string request) {
    std::scoped_lock lock{mutex_};
    requests_.push_back(std::move(request));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace vornix::testing
