#pragma once

#include "desktop/log_file.hpp"
#include "desktop/log_record.hpp"

#include <optional>
#include <string_view>

namespace vornix {

// The logging of the agent's desktop programs (the core's few records of its own, the tray, the window): records of level Info and up, formatted once, to the standard
// output and to the log file. Safe to call from any thread; a failed write never stops the agent.
class LogRecorder {
 public:
  LogRecorder(int output_fd, std::optional<LogFile> file);

  void record(std::string_view source, LogLevel level, std::string_view message) const;

 private:
  int output_fd_;
  std::optional<LogFile> file_;
};

// The recorder of a desktop program: the standard output, and the log file when there is a log
// folder, opened as `start` says.
LogRecorder open_log_recorder(LogFile::Start start);

}  // namespace vornix
