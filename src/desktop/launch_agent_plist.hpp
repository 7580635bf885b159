#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vornix {

// The launch agent's label, which also names its file: the product name, or for a profile of its
// own (see profile_name) the product name and the profile in parentheses.
std::string launch_agent_label(std::string_view profile);

// The per-user launch agent of macOS that starts the agent at login: Label, ProgramArguments (the
// executable alone) and RunAtLoad (true); for a profile, EnvironmentVariables with VORNIX_PROFILE,
// so that the agent starts in that profile.
std::string launch_agent_plist(const std::filesystem::path& executable, std::string_view profile);

}  // namespace vornix
