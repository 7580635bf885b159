/*
 * Finds the WebSocket server settings that OBS wrote into its own settings folders.
 * find_obs_websocket_settings tries each folder in order. read_obs_websocket_settings prefers the
 * plugin's config.json and falls back to the [OBSWebSocket] section of global.ini, reading each
 * through text_of with a size cap. A missing file moves on to the next choice, while a file that
 * exists but cannot be read or parsed ends the search with an error naming it. Both parsers take
 * the server as off, and a password as required, when the file says nothing.
 */
#include "obs_settings/obs_websocket_settings.hpp"

#include "files/whole_file.hpp"
#include "json/strict_json.hpp"
#include "platform/platform.hpp"
#include "vocabulary/tcp_port.hpp"

#include <map>
#include <system_error>

namespace vornix {

namespace {

// OBS's settings files are a few KB; anything near this is not one of them.
constexpr std::uintmax_t settings_file_max = 1024 * 1024;

using Found = Result<std::optional<ObsWebSocketSettings>>;

Found none() { return std::optional<ObsWebSocketSettings>{}; }

Found found(ObsWebSocketSettings settings) { return std::optional<ObsWebSocketSettings>{std::move(settings)}; }

Found unreadable(const std::filesystem::path& file, const std::string& why) {
  return failure<std::optional<ObsWebSocketSettings>>("OBS's settings in " + file.string() + " cannot be read: " + why);
}

// The file's text; nothing when there is no such file.
Result<std::optional<std::string>> text_of(const std::filesystem::path& file) {
  std::error_code error;
  // A missing path, a folder, or an error in the check all count as no file.
  if (!std::filesystem::is_regular_file(file, error)) return std::optional<std::string>{};
  const auto size = std::filesystem::file_size(file, error);
  // A file that fails its size check or is over the cap is an error, not an absence, so the search
  // stops instead of trying the next file.
  if (error || size > settings_file_max) return failure<std::optional<std::string>>("not a settings file");
  auto text = read_whole_file(file);
  if (!text) return failure<std::optional<std::string>>("it cannot be opened");
  return std::optional<std::string>{std::move(*text)};
}

// {"server_enabled": true, "server_port": 4455, "auth_required": true, "server_password": "…"}
Found from_json(const std::filesystem::path& file, const std::string& text) {
  const auto json = parse_strict_json(text);
  if (!json) return unreadable(file, json.error());
  if (!json->is_object()) return unreadable(file, "not a JSON object");
  ObsWebSocketSettings settings;
  settings.source = file;
  // A key that is missing or not a boolean takes the fallback, so "server_enabled": "yes" reads as
  // off.
  const auto flag = [&](const char* key, bool fallback) {
    const auto value = json->find(key);
    return value != json->end() && value->is_boolean() ? value->get<bool>() : fallback;
  };
  settings.server_enabled = flag("server_enabled", false);
  if (const auto port = json->find("server_port"); port != json->end()) {
    const auto number = tcp_port_of(*port);
    // A port of 0 cannot be connected to, so it is refused like a value that is no port.
    if (!number || *number == 0) return unreadable(file, "server_port is no port number");
    settings.port = *number;
  }
  const auto password = json->find("server_password");
  // With auth_required absent the password is still taken; with it false, any stored password is
  // ignored.
  if (flag("auth_required", true) && password != json->end() && password->is_string()) {
    settings.password = password->get<std::string>();
  }
  return found(std::move(settings));
}

// The keys of one section of an INI file as OBS writes it ("key=value" lines, no quoting).
std::map<std::string, std::string, std::less<>> ini_section(std::string_view text, std::string_view wanted) {
  std::map<std::string, std::string, std::less<>> keys;
  bool inside = false;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // end + 1 skips the newline; the clamp keeps remove_prefix within the text when the last line
    // has none.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('[')) {
      // Every header switches: a later section closes the wanted one, and a repeat of the wanted
      // header opens it again.
      inside = line == "[" + std::string{wanted} + "]";
      continue;
    }
    const auto equals = line.find('=');
    // Lines without '=' are skipped, and emplace keeps the first value of a repeated key;
    // "ServerPort=4455" yields ServerPort → 4455.
    if (inside && equals != std::string_view::npos) keys.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return keys;
}

// [OBSWebSocket] ServerEnabled=true, ServerPort=4455, AuthRequired=true, ServerPassword=…
Found from_ini(const std::filesystem::path& file, const std::string& text) {
  const auto keys = ini_section(text, "OBSWebSocket");
  // A global.ini without the section, or with it empty, means no settings here rather than an
  // error.
  if (keys.empty()) return none();
  ObsWebSocketSettings settings;
  settings.source = file;
  const auto value = [&keys](std::string_view key) {
    const auto found = keys.find(key);
    return found == keys.end() ? std::optional<std::string_view>{} : std::optional<std::string_view>{found->second};
  };
  // Only the exact text true enables the server; True or 1 read as off.
  settings.server_enabled = value("ServerEnabled") == "true";
  if (const auto port = value("ServerPort")) {
    const auto number = listening_port_of(*port);
    if (!number) return unreadable(file, "ServerPort is no port number");
    settings.port = *number;
  }
  // A missing AuthRequired counts as required.
  if (value("AuthRequired").value_or("true") == "true") {
    if (const auto password = value("ServerPassword")) settings.password = std::string{*password};
  }
  return found(std::move(settings));
}

}  // namespace

std::vector<std::filesystem::path> obs_settings_folders() {
  std::vector<std::filesystem::path> folders;
  if (const auto config = platform::base_folder(platform::BaseFolder::config)) folders.push_back(*config / "obs-studio");
  if (const auto home = platform::home_folder()) {
    folders.push_back(*home / ".var" / "app" / "com.obsproject.Studio" / "config" / "obs-studio");
  }
  return folders;
}

Result<std::optional<ObsWebSocketSettings>> read_obs_websocket_settings(const std::filesystem::path& folder) {
  const auto json_file = folder / "plugin_config" / "obs-websocket" / "config.json";
  const auto json_text = text_of(json_file);
  if (!json_text) return unreadable(json_file, json_text.error());
  // An existing config.json decides alone: global.ini is not read even when config.json cannot be
  // parsed.
  if (*json_text) return from_json(json_file, **json_text);
  const auto ini_file = folder / "global.ini";
  const auto ini_text = text_of(ini_file);
  if (!ini_text) return unreadable(ini_file, ini_text.error());
  if (*ini_text) return from_ini(ini_file, **ini_text);
  return none();
}

Result<ObsWebSocketSettings> find_obs_websocket_settings(const std::vector<std::filesystem::path>& folders) {
  std::string looked_in;
  for (const auto& folder : folders) {
    auto settings = read_obs_websocket_settings(folder);
    if (!settings) return failure<ObsWebSocketSettings>(std::move(settings).error());
    if (*settings) return std::move(**settings);
    // Folders holding neither file are collected, comma-separated, for the error below.
    looked_in += (looked_in.empty() ? "" : ", ") + folder.string();
  }
  return failure<ObsWebSocketSettings>(
      "OBS Studio's WebSocket settings were not found (looked in " + looked_in +
      "); start OBS once, or open Tools → WebSocket Server Settings in it");
}

}  // namespace vornix
