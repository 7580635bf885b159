#pragma once

#include <filesystem>
#include <optional>

namespace vornix {

// The per-user folders of each platform, in one place. Each is nothing when the environment
// does not say where the user's home is.

// A folder the environment names by an absolute path, or nothing when the variable is unset,
// empty or relative (the XDG rules say to ignore a relative one).
std::optional<std::filesystem::path> environment_folder(const char* variable);

// The user's home folder, from HOME.
std::optional<std::filesystem::path> home_folder();

// An XDG base folder: the variable's folder, else `fallback` inside the home folder.
std::optional<std::filesystem::path> xdg_base_folder(const char* variable,
                                                     const std::filesystem::path& fallback);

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

// The user's own runtime folder, private to the user and emptied at logout: $XDG_RUNTIME_DIR,
// or the per-user temporary folder on macOS. Nothing when the session names none.
std::optional<std::filesystem::path> user_runtime_folder();

}  // namespace vornix
