#pragma once

#include <filesystem>
#include <optional>

namespace vornix {

// The agent's own folders, named by the profile identifier inside the platform's base folders
// (platform/platform.hpp). Each is nothing when the environment does not say where the user's
// home is.

// The agent's data (settings.json, the pages' storage), named by the profile identifier:
// ~/Library/Application Support/<id> on macOS, $XDG_DATA_HOME/<id> (default ~/.local/share/<id>)
// elsewhere.
std::optional<std::filesystem::path> app_data_dir();

// The settings file inside the data folder.
std::filesystem::path settings_file_path(const std::filesystem::path& data_dir);

// The agent's log: ~/Library/Logs/<id> on macOS, $XDG_STATE_HOME/<id> (default
// ~/.local/state/<id>) elsewhere.
std::optional<std::filesystem::path> log_folder();

// State that outlives a run but is no data of the user's: $XDG_STATE_HOME/<id> (as the log), or
// ~/Library/Application Support/<id> on macOS.
std::optional<std::filesystem::path> app_state_folder();

}  // namespace vornix
