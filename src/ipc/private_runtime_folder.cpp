#include "ipc/private_runtime_folder.hpp"

#include "common/profile_identifier.hpp"
#include "desktop/user_folders.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vornix::ipc {

namespace {

std::string problem(const std::filesystem::path& folder, std::string_view what) {
  return "the agent's runtime folder " + folder.string() + " " + std::string{what};
}

Result<std::filesystem::path> checked(const std::filesystem::path& folder) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) {
    return failure<std::filesystem::path>(problem(folder, std::strerror(errno)));
  }
  if (!S_ISDIR(status.st_mode)) return failure<std::filesystem::path>(problem(folder, "is not a folder"));
  if (status.st_uid != ::getuid()) return failure<std::filesystem::path>(problem(folder, "belongs to another user"));
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return failure<std::filesystem::path>(problem(folder, "is open to other users"));
  }
  return success(folder);
}

}  // namespace

Result<std::filesystem::path> private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder.parent_path(), error);
  // mkdir makes it 0700 or finds it there; either way the check decides.
  if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    return failure<std::filesystem::path>(problem(folder, std::strerror(errno)));
  }
  return checked(folder);
}

Result<std::filesystem::path> private_runtime_folder() {
  if (const auto runtime = user_runtime_folder()) return private_folder(*runtime / profile_identifier());
  const auto state = app_state_folder();
  if (!state) return failure<std::filesystem::path>("the agent's runtime folder: no home folder");
  return private_folder(*state / "run");
}

std::filesystem::path agent_socket_path(const std::filesystem::path& runtime_folder) {
  return runtime_folder / "agent.socket";
}

std::filesystem::path instance_lock_path(const std::filesystem::path& runtime_folder) {
  return runtime_folder / "agent.lock";
}

}  // namespace vornix::ipc
