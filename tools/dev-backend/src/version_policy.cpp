/*
 * Checks the block list before the minimum, so a blocked version gets version_blocked even when it
 * is also too old. With no minimum set, a version that does not parse is accepted.
 */
#include "version_policy.hpp"

#include <algorithm>

namespace vornix::dev_backend {

std::optional<RelayClose> VersionPolicy::refusal(std::string_view version_header) const {
  const auto version = AgentVersion::parse(version_header);
  if (version && std::find(blocked_.begin(), blocked_.end(), *version) != blocked_.end()) {
    return RelayClose{close_code::version_blocked, "agent version blocked"};
  }
  if (minimum_ && (!version || *version < *minimum_)) {
    return RelayClose{close_code::version_too_old, "agent version too old"};
  }
  return std::nullopt;
}

}  // namespace vornix::dev_backend
