#pragma once

#include "common/result.hpp"

#include <filesystem>

namespace vornix::ipc {

// The folder of the agent's socket and single-instance lock: "<profile identifier>" inside the
// user's runtime folder ($XDG_RUNTIME_DIR; on macOS the per-user temporary folder), or, when the
// session names none, "run" inside the agent's state folder. Created 0700 when missing. Never a
// name in a shared temporary folder, where another user could take it first: a folder that is a
// link, is not the user's own or is open to others is refused with the reason.
Result<std::filesystem::path> private_runtime_folder();

// Checks (and makes when missing) one folder as above; the seam the tests use.
Result<std::filesystem::path> private_folder(const std::filesystem::path& folder);

std::filesystem::path agent_socket_path(const std::filesystem::path& runtime_folder);
std::filesystem::path instance_lock_path(const std::filesystem::path& runtime_folder);

}  // namespace vornix::ipc
