/*
 * Acquires and holds an exclusive flock on agent.lock in the data folder; the held descriptor is
 * the lock, and closing it in the destructor or in a move assignment releases it.
 */
#include "ipc/instance_lock.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vornix::ipc {

Result<std::optional<InstanceLock>> InstanceLock::acquire(const std::filesystem::path& data_dir) {
  std::error_code ignored;
  std::filesystem::create_directories(data_dir, ignored);
  const auto path = instance_lock_path(data_dir);
  // O_NOFOLLOW makes open fail when the lock path is a symlink; O_CLOEXEC keeps executed children
  // from inheriting the descriptor and holding the lock after this process ends.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return failure<std::optional<InstanceLock>>("cannot open the agent's lock " + path.string() + ": " +
                                                std::strerror(errno));
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before close, which may overwrite it; only EWOULDBLOCK means another process
    // holds the lock.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return success(std::optional<InstanceLock>{});
    return failure<std::optional<InstanceLock>>("cannot lock " + path.string() + ": " + std::strerror(error));
  }
  return success(std::optional<InstanceLock>{InstanceLock{fd}});
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_{std::exchange(other.fd_, -1)} {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path instance_lock_path(const std::filesystem::path& data_dir) { return data_dir / "agent.lock"; }

}  // namespace vornix::ipc
