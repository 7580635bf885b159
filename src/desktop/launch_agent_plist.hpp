#pragma once

#include <filesystem>
#include <string>

namespace vornix {

// The per-user launch agent of macOS that starts the agent at login: Label (the product name),
// ProgramArguments (the executable alone) and RunAtLoad (true).
std::string launch_agent_plist(const std::filesystem::path& executable);

}  // namespace vornix
