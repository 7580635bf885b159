#pragma once

#include "support/child_process.hpp"
#include "support/temporary_folder.hpp"
#include "support/xvfb_display.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace vornix::testing {

// The real OBS Studio, headless on a display of its own with a private home, its WebSocket
// server on a free port. Stopped (killed) with the object or by kill(), and started again, as a
// user restarts it, by start().
class ObsStudio {
 public:
  // An empty password starts the WebSocket server without authentication.
  explicit ObsStudio(const std::string& password);
  ~ObsStudio();

  std::uint16_t port() const { return port_; }
  void kill();
  // Starts OBS again after kill(), with the same settings and port; returns once the port accepts.
  void start();
  // OBS's own log so far.
  std::string log() const;

 private:
  TemporaryFolder home_;
  XvfbDisplay display_;
  std::uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace vornix::testing
