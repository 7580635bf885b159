#pragma once

#include "vocabulary/result.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace vornix::ipc {

// The folder of the agent's socket: "<profile identifier>" inside the
// user's runtime folder ($XDG_RUNTIME_DIR; on macOS the per-user temporary folder), or, when the
// session names none, "run" inside the agent's state folder. Created 0700 when missing. Never a
// name in a shared temporary folder, where another user could take it first: a folder that is a
// link, is not the user's own or is open to others is refused with the reason.
Result<std::filesystem::path> private_runtime_folder();

// Checks (and makes when missing) one folder as above; the seam the tests use.
Result<std::filesystem::path> private_folder(const std::filesystem::path& folder);

std::filesystem::path agent_socket_path(const std::filesystem::path& runtime_folder);

// Why no local socket can be at `socket_path`: its path is longer than a socket's address holds.
// Nothing when it fits.
std::optional<std::string> socket_path_problem(const std::filesystem::path& socket_path);

// The same for the agent's socket in the runtime folder, before anything is made there: a
// profile name long enough to fail here would fail later, and less clearly. Nothing without a
// home folder (private_runtime_folder says so).
std::optional<std::string> agent_socket_path_problem();

}  // namespace vornix::ipc
