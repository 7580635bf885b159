#include "support/xvfb_display.hpp"

#include <filesystem>
#include <stdexcept>

namespace vornix::testing {

namespace {

// The first display number that no other X server has taken.
int free_display_number() {
  for (int number = 101; number < 400; ++number) {
    if (!std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) return number;
  }
  throw std::runtime_error{"no free X display number"};
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
  const int number = free_display_number();
  name_ = ":" + std::to_string(number);
  server_ = std::make_unique<ChildProcess>(
      "/usr/bin/Xvfb", std::vector<std::string>{name_, "-screen", "0", "1280x900x24", "-nolisten", "tcp"});
  const std::filesystem::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
  if (!eventually([&] { return std::filesystem::exists(socket); })) {
    throw std::runtime_error{"Xvfb did not start on " + name_ + ": " + server_->standard_error()};
  }
}

}  // namespace vornix::testing
