#include "common/profile_identifier.hpp"

#include "common/build_config.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vornix {

std::string profile_identifier() {
  std::string identifier{build_config::bundle_identifier};
  const char* profile = std::getenv("VORNIX_PROFILE");
  if (profile == nullptr || *profile == '\0') return identifier;
  // The name becomes part of paths: anything but letters, digits, '-' and '_' turns into '-'.
  std::string name{profile};
  std::replace_if(
      name.begin(), name.end(),
      [](unsigned char c) { return !std::isalnum(c) && c != '-' && c != '_'; }, '-');
  return identifier + "." + name;
}

}  // namespace vornix
