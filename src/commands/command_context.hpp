#pragma once

#include "forwarding/activity_log.hpp"
#include "events/app_handle.hpp"
#include "state/app_state.hpp"
#include "backend/backend_session.hpp"
#include "desktop/launch_at_login.hpp"
#include "state/link_status.hpp"
#include "state/stream_notification_setting.hpp"
#include "state/window_control.hpp"
#include "permission/permission_setting.hpp"

namespace vornix {

// Everything a command may use. Lives as long as the agent, so asynchronous commands may hold
// on to it.
struct CommandContext {
  AppState state;
  AppHandle app;
  BackendSession& backend;
  // The window "main"; null without a window shell: the window commands then do nothing.
  WindowControl* window = nullptr;
  // Applies the launchOnStartup setting when it is saved; null: saving it registers nothing.
  const LaunchAtLogin* launch_at_login = nullptr;
  // What the status events said last; null: every link counts as down.
  const LinkStatus* link_status = nullptr;
  // What came down the relay; null: the log reads as empty.
  const ActivityLog* activity = nullptr;
  // The level in force; null: the level commands fail.
  PermissionSetting* permission = nullptr;
  // Whether starting and stopping the stream or a recording is told on the desktop; null: the
  // notification commands fail.
  StreamNotificationSetting* stream_notifications = nullptr;
};

}  // namespace vornix
