#include "desktop/graphical_session.hpp"

#include <cstdlib>

namespace vornix {

bool graphical_session_available() {
#if defined(__APPLE__)
  return true;
#else
  const auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
  };
  return named("DISPLAY") || named("WAYLAND_DISPLAY");
#endif
}

}  // namespace vornix
