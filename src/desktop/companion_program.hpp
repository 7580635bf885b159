#pragma once

#include <filesystem>
#include <string_view>

namespace vornix {

// The path of a companion program of the core (the tray, the window), given the core's own
// program. Installed, they live in a folder of their own that is no user command
// (`<the core's folder>/../libexec/vornix-agent/`, as the build was configured); in the build tree
// they sit beside the core. When neither holds it, the installed path, so that a failed start
// names the place where the installation should have put it.
std::filesystem::path companion_program(const std::filesystem::path& core_program, std::string_view name);

}  // namespace vornix
