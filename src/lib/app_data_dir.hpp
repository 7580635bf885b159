#pragma once

#include <filesystem>
#include <optional>

namespace vornix {

// The per-user folder of the agent's data (settings.json), named by the bundle identifier, or
// nothing when the environment does not say where the user's home is.
std::optional<std::filesystem::path> app_data_dir();

// The settings file inside that folder.
std::filesystem::path settings_file_path(const std::filesystem::path& data_dir);

}  // namespace vornix
