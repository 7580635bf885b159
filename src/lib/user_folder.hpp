#pragma once

#include <filesystem>
#include <optional>

namespace vornix {

// A folder the environment names by an absolute path, or nothing when the variable is unset,
// empty or relative (the XDG rules say to ignore a relative one).
std::optional<std::filesystem::path> environment_folder(const char* variable);

// The user's home folder, from HOME.
std::optional<std::filesystem::path> home_folder();

// An XDG base folder: the variable's folder, else `fallback` inside the home folder.
std::optional<std::filesystem::path> xdg_base_folder(const char* variable,
                                                     const std::filesystem::path& fallback);

}  // namespace vornix
