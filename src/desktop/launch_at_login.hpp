#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vornix {

// The launch-at-login registration: one file that the desktop reads at the user's login. It
// exists exactly when it has been switched on and not switched off since.
class LaunchAtLogin {
 public:
  LaunchAtLogin(std::filesystem::path entry_path, std::string entry);

  // Writes (or rewrites) the entry; false when it could not be written.
  bool switch_on() const;
  // Removes the entry; false when it is still there.
  bool switch_off() const;
  bool is_on() const;
  // The registration for the launchOnStartup setting.
  bool apply(bool on) const { return on ? switch_on() : switch_off(); }

  const std::filesystem::path& entry_path() const { return entry_path_; }

 private:
  std::filesystem::path entry_path_;
  std::string entry_;
};

// This platform's registration for the agent at `executable`: the property list in
// ~/Library/LaunchAgents on macOS, an XDG autostart entry elsewhere. Nothing without a home.
std::optional<LaunchAtLogin> platform_launch_at_login(const std::filesystem::path& executable);

}  // namespace vornix
