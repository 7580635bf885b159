/*
 * Locates, creates and vets the folder of the agent's socket, and checks the socket path's length.
 * private_runtime_folder finds the location. private_folder makes it 0700 when absent, then
 * checked inspects whatever is there. Each failure comes back as a sentence naming the folder.
 * agent_socket_path_problem runs the length check on the location before anything is created.
 */
#include "ipc/private_runtime_folder.hpp"

#include "build_identity/profile_identifier.hpp"
#include "desktop/user_folders.hpp"
#include "platform/platform.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vornix::ipc {

namespace {

std::string problem(const std::filesystem::path& folder, std::string_view what) {
  return "the agent's runtime folder " + folder.string() + " " + std::string{what};
}

Result<std::filesystem::path> checked(const std::filesystem::path& folder) {
  struct stat status {};
  // lstat, not stat, so a symbolic link at the name is seen as a link and fails the folder test
  // instead of being followed.
  if (::lstat(folder.c_str(), &status) != 0) {
    return failure<std::filesystem::path>(problem(folder, std::strerror(errno)));
  }
  if (!S_ISDIR(status.st_mode)) return failure<std::filesystem::path>(problem(folder, "is not a folder"));
  if (status.st_uid != ::getuid()) return failure<std::filesystem::path>(problem(folder, "belongs to another user"));
  // Any group or other bit, even execute alone, refuses. 0700 passes and 0710 fails.
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return failure<std::filesystem::path>(problem(folder, "is open to other users"));
  }
  return success(folder);
}

// Where the runtime folder is, made or not; nothing without a home folder.
std::optional<std::filesystem::path> runtime_folder_location() {
  // A platform runtime folder gets a per-profile subfolder; otherwise "run" goes under the state
  // folder.
  if (const auto runtime = platform::user_runtime_folder()) return *runtime / profile_identifier();
  const auto state = app_state_folder();
  if (!state) return std::nullopt;
  return *state / "run";
}

}  // namespace

Result<std::filesystem::path> private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  // Its error is not checked here; mkdir below fails if the parent is still missing.
  std::filesystem::create_directories(folder.parent_path(), error);
  // mkdir makes it 0700 or finds it there; either way the check decides.
  if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    return failure<std::filesystem::path>(problem(folder, std::strerror(errno)));
  }
  return checked(folder);
}

Result<std::filesystem::path> private_runtime_folder() {
  const auto folder = runtime_folder_location();
  if (!folder) return failure<std::filesystem::path>("the agent's runtime folder: no home folder");
  return private_folder(*folder);
}

std::filesystem::path agent_socket_path(const std::filesystem::path& runtime_folder) {
  return runtime_folder / "agent.socket";
}

std::optional<std::string> socket_path_problem(const std::filesystem::path& socket_path) {
  // The address holds the path and its terminating zero.
  constexpr std::size_t longest = sizeof sockaddr_un::sun_path - 1;
  const std::size_t length = socket_path.native().size();
  // With a 108-byte sun_path, as on Linux, paths of up to 107 bytes pass and a 108-byte one is
  // refused.
  if (length <= longest) return std::nullopt;
  return "the agent's socket " + socket_path.string() + " is " + std::to_string(length) +
         " bytes long, more than the " + std::to_string(longest) +
         " a local socket's address holds: choose a shorter profile name (VORNIX_PROFILE) or runtime "
         "folder (XDG_RUNTIME_DIR)";
}

std::optional<std::string> agent_socket_path_problem() {
  const auto folder = runtime_folder_location();
  if (!folder) return std::nullopt;
  return socket_path_problem(agent_socket_path(*folder));
}

}  // namespace vornix::ipc
