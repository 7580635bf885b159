#include "lib/app_data_dir.hpp"

#include "common/build_config.hpp"

#include <cstdlib>

namespace vornix {

namespace {

std::optional<std::filesystem::path> environment_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path{value};
  // Relative paths in these variables are invalid and must be ignored.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> user_data_root() {
#if defined(__APPLE__)
  const auto home = environment_path("HOME");
  if (!home) return std::nullopt;
  return *home / "Library" / "Application Support";
#else
  if (auto data_home = environment_path("XDG_DATA_HOME")) return data_home;
  const auto home = environment_path("HOME");
  if (!home) return std::nullopt;
  return *home / ".local" / "share";
#endif
}

}  // namespace

std::optional<std::filesystem::path> app_data_dir() {
  auto root = user_data_root();
  if (!root) return std::nullopt;
  return *root / build_config::bundle_identifier;
}

std::filesystem::path settings_file_path(const std::filesystem::path& data_dir) {
  return data_dir / "settings.json";
}

}  // namespace vornix
