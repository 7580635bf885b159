#pragma once

#include "support/child_process.hpp"
#include "support/temporary_folder.hpp"
#include "support/xvfb_display.hpp"

#include <cstdint>
#include <filesystem>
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
  // OBS as a user first starts it, with no WebSocket settings: it writes its own, its server as a
  // first start leaves it. Answers once OBS has written them.
  struct FirstStart {};
  explicit ObsStudio(FirstStart);
  ~ObsStudio();

  std::uint16_t port() const { return port_; }
  void kill();
  // Starts OBS again after kill(), with the same settings and port; returns once the port accepts.
  void start();
  // OBS's own log so far.
  std::string log() const;
  // Where this OBS keeps its settings (global.ini among them).
  std::filesystem::path settings_folder() const;

 private:
  void launch();

  TemporaryFolder home_;
  XvfbDisplay display_;
  std::uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace vornix::testing
