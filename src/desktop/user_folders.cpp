#include "desktop/user_folders.hpp"

#include "build_identity/profile_identifier.hpp"
#include "platform/platform.hpp"

namespace vornix {

namespace {

std::optional<std::filesystem::path> profile_folder_in(platform::BaseFolder base) {
  auto folder = platform::base_folder(base);
  if (!folder) return std::nullopt;
  return *folder / profile_identifier();
}

}  // namespace

std::optional<std::filesystem::path> app_data_dir() { return profile_folder_in(platform::BaseFolder::data); }

std::filesystem::path settings_file_path(const std::filesystem::path& data_dir) {
  return data_dir / "settings.json";
}

std::optional<std::filesystem::path> log_folder() { return profile_folder_in(platform::BaseFolder::logs); }

std::optional<std::filesystem::path> app_state_folder() { return profile_folder_in(platform::BaseFolder::state); }

}  // namespace vornix
