#pragma once

#include "lib/window_control.hpp"

namespace vornix::shell {

class MainWindow;

// The core's view of the window: each request is carried out on the main thread, in order,
// whatever thread makes it.
class QueuedWindowControl final : public WindowControl {
 public:
  explicit QueuedWindowControl(MainWindow& window);

  void show_and_focus() override;
  void minimize() override;
  void resize(std::uint32_t width, std::uint32_t height) override;

 private:
  MainWindow& window_;
};

}  // namespace vornix::shell
