#include "desktop/log_recorder.hpp"

#include "desktop/user_folders.hpp"

#include <chrono>
#include <string>
#include <utility>

#include <unistd.h>

namespace vornix {

LogRecorder::LogRecorder(int output_fd, std::optional<LogFile> file)
    : output_fd_{output_fd}, file_{std::move(file)} {}

void LogRecorder::record(std::string_view source, LogLevel level, std::string_view message) const {
  if (level < LogLevel::info) return;
  const std::string line = format_log_line(std::chrono::system_clock::now(), source, level, message);
  // One write per line keeps lines whole next to the agent's own lines on the same stream.
  [[maybe_unused]] const auto written = ::write(output_fd_, line.data(), line.size());
  if (file_) file_->write(line);
}

LogRecorder open_log_recorder(LogFile::Start start) {
  const auto folder = log_folder();
  return LogRecorder{STDOUT_FILENO, folder ? LogFile::open(log_file_path(*folder), start) : std::nullopt};
}

}  // namespace vornix
