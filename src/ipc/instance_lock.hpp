#pragma once

#include "vocabulary/result.hpp"

#include <filesystem>
#include <optional>

namespace vornix::ipc {

// One agent per data folder: an exclusive lock on a file inside it, whatever the environment
// says of runtime folders. A verb of the command line that edits the settings itself holds it
// too, so that no agent starts on them meanwhile. The system lets go of it when the process
// ends, however it ends, so a crash never leaves a stale guard behind.
class InstanceLock {
 public:
  // The lock of `data_dir` (made when missing); nothing when another process holds it; the reason
  // when its file cannot be opened.
  static Result<std::optional<InstanceLock>> acquire(const std::filesystem::path& data_dir);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_{fd} {}

  int fd_ = -1;
};

// The lock's file in a data folder.
std::filesystem::path instance_lock_path(const std::filesystem::path& data_dir);

}  // namespace vornix::ipc
