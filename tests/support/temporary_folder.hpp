#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vornix::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  void write(const std::filesystem::path& relative, const std::string& content) const;
  // The file's bytes, or nothing when it does not exist.
  std::optional<std::string> read(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vornix::testing
