#include "desktop/log_record.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace vornix {

namespace {

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::trace:
      return "TRACE";
    case LogLevel::debug:
      return "DEBUG";
    case LogLevel::info:
      return "INFO";
    case LogLevel::warn:
      return "WARN";
    case LogLevel::error:
      return "ERROR";
  }
  return "ERROR";
}

std::string utc_date_and_time(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  std::array<char, 32> text{};
  const auto length = std::strftime(text.data(), text.size(), "[%Y-%m-%d][%H:%M:%S]", &parts);
  return std::string{text.data(), length};
}

}  // namespace

std::string format_log_line(std::chrono::system_clock::time_point time, std::string_view source,
                            LogLevel level, std::string_view message) {
  std::string line = utc_date_and_time(time);
  line += '[';
  line += source;
  line += "][";
  line += level_name(level);
  line += "] ";
  const auto message_start = line.size();
  line += message;
  std::replace_if(
      line.begin() + static_cast<std::ptrdiff_t>(message_start), line.end(),
      [](char c) { return c == '\n' || c == '\r'; }, ' ');
  line += '\n';
  return line;
}

}  // namespace vornix
