#include "permission/request_oversight.hpp"

#include "diagnostics/line_text.hpp"
#include "permission/request_reach.hpp"

namespace vornix {

std::optional<std::string> RequestOversight::refusal(const ObsRequest& request) const {
  return refusal_at(permission.value(), request);
}

std::optional<std::string> refusal_at(PermissionLevel level, const ObsRequest& request) {
  if (permits(level, request_reach(request.request_type))) return std::nullopt;
  return "[Relay] refused at the permission level " + std::string{permission_level_name(level)} +
         ", not sent to OBS: " + request_for_line(request);
}

}  // namespace vornix
