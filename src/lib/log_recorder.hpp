#pragma once

#include "lib/log_file.hpp"
#include "lib/log_record.hpp"

#include <optional>
#include <string_view>

namespace vornix {

// The window shell's logging: records of level Info and up, formatted once, to the standard
// output and to the log file. Safe to call from any thread; a failed write never stops the agent.
class LogRecorder {
 public:
  LogRecorder(int output_fd, std::optional<LogFile> file);

  void record(std::string_view source, LogLevel level, std::string_view message) const;

 private:
  int output_fd_;
  std::optional<LogFile> file_;
};

}  // namespace vornix
