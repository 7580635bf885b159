#pragma once

#include "forwarding/activity_log.hpp"
#include "forwarding/obs_request.hpp"
#include "permission/permission_level.hpp"
#include "permission/permission_setting.hpp"

#include <optional>
#include <string>

namespace vornix {

// What both links answer to for each request from the backend: the level in force, which may
// stop it, and the log, which hears of it. Both outlive the links' tasks.
struct RequestOversight {
  const PermissionSetting& permission;
  ActivityLog& activity;

  // The line that says why the level in force keeps this request from OBS; nothing when the
  // level lets it through. Asked when the relay takes a request and again when the OBS link
  // writes it, so that a level narrowed meanwhile also stops the requests already on their way.
  std::optional<std::string> refusal(const ObsRequest& request) const;
};

// The line that says why `level` keeps this request from OBS; nothing when it lets it through.
std::optional<std::string> refusal_at(PermissionLevel level, const ObsRequest& request);

}  // namespace vornix
