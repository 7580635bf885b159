#pragma once

#include <filesystem>
#include <optional>

namespace vornix::ipc {

// One running agent per user and profile: an exclusive lock on a file in the private runtime
// folder. The system lets go of it when the process ends, however it ends, so a crash never
// leaves a stale guard behind.
class InstanceLock {
 public:
  // The lock, or nothing when another process holds it (or the file cannot be opened).
  static std::optional<InstanceLock> acquire(const std::filesystem::path& path);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_{fd} {}

  int fd_ = -1;
};

}  // namespace vornix::ipc
