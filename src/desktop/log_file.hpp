#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vornix {

// One file is kept: a file larger than this when the agent starts is begun anew.
inline constexpr std::uintmax_t log_file_size_limit = 40000;

// "<product name>.log" inside `folder`.
std::filesystem::path log_file_path(const std::filesystem::path& folder);

// The log file, open for appending. Each write is one whole line in one system call, so lines
// from several threads never interleave.
class LogFile {
 public:
  // Whether opening begins a file larger than the limit anew. Only the agent's first process
  // does: the others open the file while it is in use.
  enum class Start { trimmed, as_found };

  // Creates the folder when missing (and, `trimmed`, deletes a file larger than the limit);
  // nothing when the file cannot be opened.
  static std::optional<LogFile> open(const std::filesystem::path& path, Start start = Start::trimmed);

  LogFile(LogFile&& other) noexcept;
  LogFile& operator=(LogFile&& other) noexcept;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // A failed write is lost; it never stops the agent.
  void write(std::string_view line) const;

 private:
  explicit LogFile(int fd) : fd_{fd} {}

  int fd_ = -1;
};

}  // namespace vornix
