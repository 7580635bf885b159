#pragma once

#include "diagnostics/diagnostic_sink.hpp"
#include "desktop/child_program.hpp"

#include <filesystem>
#include <optional>

namespace vornix {

// The tray process, seen from the core: started with the desktop session and started again when
// it crashes, a few times at most (a tray that cannot run would otherwise be retried forever).
// On the local server's thread.
class TrayHost {
 public:
  TrayHost(std::filesystem::path program, DiagnosticSink& diagnostics);

  void start();
  void reap();
  // Once the server has stopped: waits for the tray to end (bounded), as the agent stops.
  void stop();

 private:
  std::filesystem::path program_;
  DiagnosticSink& diagnostics_;
  std::optional<ChildProgram> child_;
  int restarts_left_ = 3;
};

}  // namespace vornix
