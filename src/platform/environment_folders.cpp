#include "platform/platform.hpp"

#include <cstdlib>

namespace vornix::platform {

std::optional<std::filesystem::path> environment_folder(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path{value};
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> home_folder() { return environment_folder("HOME"); }

}  // namespace vornix::platform
