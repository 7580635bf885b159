#include "desktop/launch_at_login.hpp"

#include "common/atomic_file.hpp"
#include "common/build_config.hpp"
#include "common/profile_identifier.hpp"
#include "desktop/desktop_entry.hpp"
#include "desktop/launch_agent_plist.hpp"
#include "desktop/user_folders.hpp"

#include <system_error>
#include <utility>

namespace vornix {

LaunchAtLogin::LaunchAtLogin(std::filesystem::path entry_path, std::string entry)
    : entry_path_{std::move(entry_path)}, entry_{std::move(entry)} {}

bool LaunchAtLogin::switch_on() const {
  return replace_file_atomically(entry_path_, entry_);
}

bool LaunchAtLogin::switch_off() const {
  std::error_code ignored;
  std::filesystem::remove(entry_path_, ignored);
  return !is_on();
}

bool LaunchAtLogin::is_on() const {
  std::error_code ignored;
  return std::filesystem::exists(entry_path_, ignored);
}

std::optional<LaunchAtLogin> platform_launch_at_login(const std::filesystem::path& executable) {
#if defined(__APPLE__)
  const auto home = home_folder();
  if (!home) return std::nullopt;
  return LaunchAtLogin{*home / "Library" / "LaunchAgents" / (launch_agent_label(profile_name()) + ".plist"),
                       launch_agent_plist(executable, profile_name())};
#else
  const auto config = xdg_base_folder("XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  return LaunchAtLogin{*config / "autostart" / (profile_identifier() + ".desktop"),
                       autostart_desktop_entry(executable, profile_name())};
#endif
}

}  // namespace vornix
