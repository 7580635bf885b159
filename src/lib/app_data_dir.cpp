/*
 * Only computes paths and creates nothing. On Apple systems the root is Library/Application
 * Support in the home folder; elsewhere xdg_base_folder resolves it from XDG_DATA_HOME or
 * .local/share. The profile identifier is then appended.
 */
#include "lib/app_data_dir.hpp"

#include "common/profile_identifier.hpp"
#include "lib/user_folder.hpp"

namespace vornix {

namespace {

std::optional<std::filesystem::path> user_data_root() {
#if defined(__APPLE__)
  const auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / "Library" / "Application Support";
#else
  return xdg_base_folder("XDG_DATA_HOME", std::filesystem::path{".local"} / "share");
#endif
}

}  // namespace

std::optional<std::filesystem::path> app_data_dir() {
  auto root = user_data_root();
  if (!root) return std::nullopt;
  return *root / profile_identifier();
}

std::filesystem::path settings_file_path(const std::filesystem::path& data_dir) {
  return data_dir / "settings.json";
}

}  // namespace vornix
