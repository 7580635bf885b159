/*
 * Starts the tray as a child program. On reap, a crashed tray is started again at most three
 * times; a tray that ended cleanly is not restarted.
 */
#include "core/tray_host.hpp"

#include <utility>

namespace vornix {

TrayHost::TrayHost(std::filesystem::path program, DiagnosticSink& diagnostics)
    : program_{std::move(program)}, diagnostics_{diagnostics} {}

void TrayHost::start() {
  auto child = ChildProgram::start(program_, {});
  // A failed start is only logged; child_ stays empty, so reap then does nothing.
  if (!child) {
    diagnostics_.failure("[IPC] " + child.error());
    return;
  }
  child_.emplace(std::move(*child));
}

void TrayHost::reap() {
  // The SIGCHLD may have been for the window, so a tray that is missing or still running is left
  // alone.
  if (!child_ || !child_->ended()) return;
  const bool crashed = child_->crashed();
  child_.reset();
  if (!crashed) return;
  // Starting from 3, the first three crashes restart the tray and the fourth gives up.
  if (restarts_left_ == 0) {
    diagnostics_.failure("[IPC] the tray ended unexpectedly again; the agent goes on without it");
    return;
  }
  --restarts_left_;
  diagnostics_.failure("[IPC] the tray ended unexpectedly; starting it again");
  start();
}

void TrayHost::stop() {
  // The tray ends by itself when its connection to the core does.
  if (child_) child_->end_within(std::chrono::seconds{5});
  child_.reset();
}

}  // namespace vornix
