#pragma once

#include "commands/command_registry.hpp"

namespace vornix {

// The activity log, newest first: {"entries": [entry, ...]} (see activity_entry_json).
CommandResult get_activity(CommandContext& context, const CommandArguments& arguments);

// The permission level in force: {"level": "full_control" | "stream_control" | "watch_only"}.
CommandResult get_permission_level(CommandContext& context, const CommandArguments& arguments);

// {"level": name}: puts the level in force at once and saves it; emits "permission-level" with
// the same payload. Fails on an unknown name, and when the level could not be saved (it is in
// force all the same, until the agent stops).
CommandResult set_permission_level(CommandContext& context, const CommandArguments& arguments);

// Whether starting and stopping the stream or a recording is told on the desktop:
// {"enabled": bool}.
CommandResult get_stream_notifications(CommandContext& context, const CommandArguments& arguments);

// {"enabled": bool}: puts the choice in force at once and saves it; emits "stream-notifications"
// with the same payload. Fails as set_permission_level does.
CommandResult set_stream_notifications(CommandContext& context, const CommandArguments& arguments);

}  // namespace vornix
