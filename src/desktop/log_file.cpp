#include "desktop/log_file.hpp"

#include "build_identity/build_config.hpp"

#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace vornix {

std::filesystem::path log_file_path(const std::filesystem::path& folder) {
  return folder / (std::string{build_config::product_name} + ".log");
}

std::optional<LogFile> LogFile::open(const std::filesystem::path& path, Start start) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  const auto size = std::filesystem::file_size(path, ignored);
  if (start == Start::trimmed && !ignored && size > log_file_size_limit) std::filesystem::remove(path, ignored);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  return LogFile{fd};
}

LogFile::LogFile(LogFile&& other) noexcept : fd_{std::exchange(other.fd_, -1)} {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

void LogFile::write(std::string_view line) const {
  // O_APPEND puts every write at the end as one piece; a short write only loses the rest.
  [[maybe_unused]] const auto written = ::write(fd_, line.data(), line.size());
}

}  // namespace vornix
