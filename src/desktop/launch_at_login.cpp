#include "desktop/launch_at_login.hpp"

#include "files/atomic_file.hpp"
#include "build_identity/build_config.hpp"
#include "build_identity/profile_identifier.hpp"
#include "desktop/desktop_entry.hpp"
#include "desktop/launch_agent_plist.hpp"
#include "platform/platform.hpp"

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
  const auto folder = platform::base_folder(platform::BaseFolder::login_items);
  if (!folder) return std::nullopt;
  if (platform::login_item_form() == platform::LoginItemForm::launch_agent) {
    return LaunchAtLogin{*folder / (launch_agent_label(profile_name()) + ".plist"),
                         launch_agent_plist(executable, profile_name())};
  }
  return LaunchAtLogin{*folder / (profile_identifier() + ".desktop"),
                       autostart_desktop_entry(executable, profile_name())};
}

}  // namespace vornix
