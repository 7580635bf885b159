#include "common/stream_diagnostics.hpp"

#include <cerrno>
#include <string>

#include <unistd.h>

namespace vornix {

StreamDiagnostics::StreamDiagnostics(int progress_fd, int failure_fd)
    : progress_fd_{progress_fd}, failure_fd_{failure_fd} {}

void StreamDiagnostics::progress(std::string_view line) { write_line(progress_fd_, line); }

void StreamDiagnostics::failure(std::string_view line) { write_line(failure_fd_, line); }

void StreamDiagnostics::write_line(int fd, std::string_view line) {
  std::string whole{line};
  whole.push_back('\n');
  std::scoped_lock lock{mutex_};
  std::string_view rest{whole};
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    // A closed or full stream loses the line; the agent carries on regardless.
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace vornix
