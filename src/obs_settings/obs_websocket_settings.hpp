#pragma once

#include "vocabulary/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornix {

// OBS Studio's own settings of its WebSocket server, as OBS wrote them on this computer.
struct ObsWebSocketSettings {
  bool server_enabled = false;
  std::uint16_t port = 4455;
  std::optional<std::string> password;  // a secret; none when OBS asks for no password
  std::filesystem::path source;         // the file they were read from
};

// Where the OBS whose settings these are listens for the agent: this computer.
inline constexpr std::string_view local_obs_host = "127.0.0.1";

// What to tell a user whose OBS has its WebSocket server switched off.
inline constexpr std::string_view obs_server_off_advice =
    "OBS's WebSocket server is switched off: in OBS, Tools → WebSocket Server Settings → Enable WebSocket server";

// The folders OBS Studio may keep its settings in, the usual one first: obs-studio in the user's
// settings folder (~/.config on Linux, ~/Library/Application Support on macOS), then the Flatpak
// installation's.
std::vector<std::filesystem::path> obs_settings_folders();

// Reads them from an OBS settings folder: plugin_config/obs-websocket/config.json (OBS 30 and
// later), else the [OBSWebSocket] section of global.ini (OBS 28 and 29). Nothing when the folder
// holds neither; an error when what it holds cannot be read or makes no sense.
Result<std::optional<ObsWebSocketSettings>> read_obs_websocket_settings(const std::filesystem::path& folder);

// The settings of the first of `folders` that holds them; the error names the folders looked in.
Result<ObsWebSocketSettings> find_obs_websocket_settings(
    const std::vector<std::filesystem::path>& folders = obs_settings_folders());

}  // namespace vornix
