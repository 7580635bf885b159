/*
 * Bounds and writes diagnostic lines: diagnostic_line builds the bytes with their line break, and
 * write_whole pushes them through as many write calls as needed.
 */
#include "diagnostics/diagnostic_line.hpp"

#include <cerrno>

#include <unistd.h>

namespace vornix {

namespace {

constexpr std::string_view cut_marker = " [line cut]";

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string diagnostic_line(std::string_view line) {
  std::string written;
  if (line.size() <= diagnostic_line_limit) {
    written.reserve(line.size() + 1);
    written = line;
  } else {
    // The 11-byte marker leaves 4085 bytes of text. Stepping back over continuation bytes moves
    // the cut onto a character's first byte.
    std::size_t kept = diagnostic_line_limit - cut_marker.size();
    while (kept > 0 && is_continuation_byte(line[kept])) --kept;
    written.reserve(kept + cut_marker.size() + 1);
    written = line.substr(0, kept);
    written += cut_marker;
  }
  written.push_back('\n');
  return written;
}

void write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A zero-byte write or any other error drops the rest instead of looping forever.
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace vornix
