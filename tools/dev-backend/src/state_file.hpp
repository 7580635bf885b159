#pragma once

#include "backend_state.hpp"

#include "vocabulary/result.hpp"

#include <filesystem>
#include <optional>

namespace vornix::dev_backend {

// The file that keeps the backend's state across restarts. It holds live tokens and passwords,
// so it is written for its owner's eyes only, and replaced in one step so that a crash never
// leaves half a file.
class StateFile {
 public:
  explicit StateFile(std::filesystem::path path) : path_{std::move(path)} {}

  const std::filesystem::path& path() const { return path_; }

  // What the file holds, or nothing when there is none yet; an error names the file and the
  // fault in one line.
  Result<std::optional<BackendState>> load() const;

  // Answers whether the state was written.
  bool save(const BackendState& state) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vornix::dev_backend
