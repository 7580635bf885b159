#include "common/stream_diagnostics.hpp"

#include <cerrno>
#include <string>

#include <unistd.h>

namespace vornix {

namespace {

constexpr std::string_view cut_marker = " [line cut]";

// The line as written: no longer than the limit, so that no caller, whatever text it was given,
// can flood a terminal or a log file with one line. A cut never splits a UTF-8 letter.
std::string bounded(std::string_view line) {
  if (line.size() <= diagnostic_line_limit) return std::string{line};
  std::size_t kept = diagnostic_line_limit - cut_marker.size();
  const auto is_continuation_byte = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  while (kept > 0 && is_continuation_byte(line[kept])) --kept;
  std::string cut{line.substr(0, kept)};
  cut += cut_marker;
  return cut;
}

}  // namespace

StreamDiagnostics::StreamDiagnostics(int progress_fd, int failure_fd)
    : progress_fd_{progress_fd}, failure_fd_{failure_fd} {}

void StreamDiagnostics::progress(std::string_view line) { write_line(progress_fd_, line); }

void StreamDiagnostics::failure(std::string_view line) { write_line(failure_fd_, line); }

void StreamDiagnostics::write_line(int fd, std::string_view line) {
  std::string whole = bounded(line);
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
