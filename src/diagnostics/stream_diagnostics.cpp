/*
 * Writes each line before returning. The line is built outside the lock, and the lock covers the
 * whole write, so lines from two threads never interleave.
 */
#include "diagnostics/stream_diagnostics.hpp"

namespace vornix {

StreamDiagnostics::StreamDiagnostics(int progress_fd, int failure_fd)
    : progress_fd_{progress_fd}, failure_fd_{failure_fd} {}

void StreamDiagnostics::progress(std::string_view line) { write_line(progress_fd_, line); }

void StreamDiagnostics::failure(std::string_view line) { write_line(failure_fd_, line); }

void StreamDiagnostics::write_line(int fd, std::string_view line) {
  const std::string whole = diagnostic_line(line);
  std::scoped_lock lock{mutex_};
  write_whole(fd, whole);
}

}  // namespace vornix
