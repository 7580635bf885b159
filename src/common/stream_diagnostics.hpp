#pragma once

#include "common/diagnostic_sink.hpp"

#include <cstddef>
#include <mutex>
#include <string_view>

namespace vornix {

// The longest line written, in bytes; a longer one is cut, and says so.
inline constexpr std::size_t diagnostic_line_limit = 4096;

// Progress lines to one file descriptor (standard output), failures to another (standard error).
// Each line is written whole, followed by a line break, and never interleaved with another line,
// so a terminal shows both streams in the order the lines were written. A line longer than
// diagnostic_line_limit is cut to that length and ends in " [line cut]".
class StreamDiagnostics final : public DiagnosticSink {
 public:
  StreamDiagnostics(int progress_fd, int failure_fd);

  void progress(std::string_view line) override;
  void failure(std::string_view line) override;

 private:
  void write_line(int fd, std::string_view line);

  std::mutex mutex_;
  int progress_fd_;
  int failure_fd_;
};

}  // namespace vornix
