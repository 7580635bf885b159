#pragma once

#include "diagnostics/diagnostic_line.hpp"
#include "diagnostics/diagnostic_sink.hpp"

#include <mutex>
#include <string_view>

namespace vornix {

// Progress lines to one file descriptor (standard output), failures to another (standard error),
// written before the call returns: for the command line, whose lines take turns with its prompts.
// Each line is written whole (see diagnostic_line), followed by a line break, and never
// interleaved with another line, so a terminal shows both streams in the order the lines were
// written.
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
