#pragma once

#include <cstdint>

namespace vornix {

// What the core asks of the window "main". Callable from any thread: the window shell carries
// each request out on its own thread, in the order they were made. Failures of the window system
// are ignored where they happen.
class WindowControl {
 public:
  virtual ~WindowControl() = default;

  virtual void show_and_focus() = 0;
  virtual void minimize() = 0;
  // The inner size, in logical pixels (the shell applies the screen's scale factor).
  virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
};

}  // namespace vornix
