#include "build_identity/profile_identifier.hpp"

#include "build_identity/build_config.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vornix {

std::string profile_name() {
  const char* profile = std::getenv("VORNIX_PROFILE");
  std::string name{profile != nullptr ? profile : ""};
  std::replace_if(
      name.begin(), name.end(),
      [](unsigned char c) { return !std::isalnum(c) && c != '-' && c != '_'; }, '-');
  return name;
}

std::string profile_identifier() {
  std::string identifier{build_config::bundle_identifier};
  const std::string name = profile_name();
  return name.empty() ? identifier : identifier + "." + name;
}

}  // namespace vornix
