#include "lib/user_folder.hpp"

#include <cstdlib>

namespace vornix {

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

}  // namespace vornix
