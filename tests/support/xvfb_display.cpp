#include "support/xvfb_display.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <sys/types.h>

namespace vornix::testing {

namespace {

// Whether an X server holds the display: its lock file names a process that still runs. A server
// that was killed leaves its lock behind, and Xvfb takes such a display over by itself.
bool display_taken(int number) {
  std::ifstream lock{"/tmp/.X" + std::to_string(number) + "-lock"};
  if (!lock) return false;
  pid_t pid = 0;
  if (!(lock >> pid) || pid <= 0) return true;  // being written, or not Xvfb's: leave it alone
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// The first display number that no running X server has taken.
int free_display_number() {
  for (int number = 101; number < 400; ++number) {
    if (!display_taken(number)) return number;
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

XvfbDisplay::~XvfbDisplay() {
  // Asked to end rather than killed, Xvfb removes its lock file and socket.
  server_->signal(SIGTERM);
  server_->wait_for_exit(std::chrono::seconds{5});
}

}  // namespace vornix::testing
