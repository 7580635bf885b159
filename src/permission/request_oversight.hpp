#pragma once

#include "common/activity_log.hpp"
#include "permission/permission_setting.hpp"

namespace vornix {

// What the relay link answers to for each request from the backend: the level in force, which
// may stop it, and the log, which hears of it. Both outlive the link's tasks.
struct RequestOversight {
  const PermissionSetting& permission;
  ActivityLog& activity;
};

}  // namespace vornix
