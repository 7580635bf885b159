#include "desktop/user_folders.hpp"

#include "common/profile_identifier.hpp"

#include <cstdlib>
#include <string>

#if defined(__APPLE__)
#include <unistd.h>
#endif

namespace vornix {

namespace {

#if defined(__APPLE__)
std::optional<std::filesystem::path> in_library(const char* folder) {
  const auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / "Library" / folder / profile_identifier();
}
#else
std::optional<std::filesystem::path> in_xdg_state() {
  auto state = xdg_base_folder("XDG_STATE_HOME", std::filesystem::path{".local"} / "state");
  if (!state) return std::nullopt;
  return *state / profile_identifier();
}
#endif

}  // namespace

std::optional<std::filesystem::path> environment_folder(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path{value};
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> home_folder() {
  return environment_folder("HOME");
}

std::optional<std::filesystem::path> xdg_base_folder(const char* variable,
                                                     const std::filesystem::path& fallback) {
  if (auto folder = environment_folder(variable)) return folder;
  const auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / fallback;
}

std::optional<std::filesystem::path> app_data_dir() {
#if defined(__APPLE__)
  return in_library("Application Support");
#else
  auto root = xdg_base_folder("XDG_DATA_HOME", std::filesystem::path{".local"} / "share");
  if (!root) return std::nullopt;
  return *root / profile_identifier();
#endif
}

std::filesystem::path settings_file_path(const std::filesystem::path& data_dir) {
  return data_dir / "settings.json";
}

std::optional<std::filesystem::path> log_folder() {
#if defined(__APPLE__)
  return in_library("Logs");
#else
  return in_xdg_state();
#endif
}

std::optional<std::filesystem::path> app_state_folder() {
#if defined(__APPLE__)
  return in_library("Application Support");
#else
  return in_xdg_state();
#endif
}

std::optional<std::filesystem::path> user_runtime_folder() {
#if defined(__APPLE__)
  std::string folder(1024, '\0');
  const std::size_t length = ::confstr(_CS_DARWIN_USER_TEMP_DIR, folder.data(), folder.size());
  if (length == 0 || length > folder.size()) return std::nullopt;
  folder.resize(length - 1);
  return std::filesystem::path{folder};
#else
  return environment_folder("XDG_RUNTIME_DIR");
#endif
}

}  // namespace vornix
