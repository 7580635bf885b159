#include "commands/activity_commands.hpp"

namespace vornix {

namespace {

nlohmann::ordered_json level_payload(PermissionLevel level) {
  return {{"level", permission_level_name(level)}};
}

nlohmann::ordered_json stream_notifications_payload(bool enabled) { return {{"enabled", enabled}}; }

// A choice the user makes here is in force before it is saved, and the pages follow the event: a
// failed save must not make them show the old choice.
CommandResult changed_and_told(CommandContext& context, std::string_view event, nlohmann::ordered_json payload,
                               bool saved) {
  context.app.events.emit(event, payload);
  if (!saved) return failure<nlohmann::ordered_json>("the choice is in force, but it could not be saved for the next start");
  return success(std::move(payload));
}

}  // namespace

CommandResult get_activity(CommandContext& context, const CommandArguments&) {
  auto entries = nlohmann::ordered_json::array();
  if (context.activity != nullptr) {
    const auto log = context.activity->entries();
    for (auto entry = log.rbegin(); entry != log.rend(); ++entry) entries.push_back(activity_entry_json(*entry));
  }
  return success(nlohmann::ordered_json{{"entries", std::move(entries)}});
}

CommandResult get_permission_level(CommandContext& context, const CommandArguments&) {
  if (context.permission == nullptr) return failure<nlohmann::ordered_json>("no permission level here");
  return success(level_payload(context.permission->value()));
}

CommandResult set_permission_level(CommandContext& context, const CommandArguments& arguments) {
  if (context.permission == nullptr) return failure<nlohmann::ordered_json>("no permission level here");
  const auto name = arguments.required_string("level");
  if (!name) return failure<nlohmann::ordered_json>(name.error());
  const auto level = permission_level_named(*name);
  if (!level) {
    return failure<nlohmann::ordered_json>(
        arguments.problem("level", "must be full_control, stream_control or watch_only"));
  }
  const bool saved = context.permission->change(*level);
  return changed_and_told(context, "permission-level", level_payload(*level), saved);
}

CommandResult get_stream_notifications(CommandContext& context, const CommandArguments&) {
  if (context.stream_notifications == nullptr) return failure<nlohmann::ordered_json>("no notifications here");
  return success(stream_notifications_payload(context.stream_notifications->value()));
}

CommandResult set_stream_notifications(CommandContext& context, const CommandArguments& arguments) {
  if (context.stream_notifications == nullptr) return failure<nlohmann::ordered_json>("no notifications here");
  const auto enabled = arguments.required_bool("enabled");
  if (!enabled) return failure<nlohmann::ordered_json>(enabled.error());
  const bool saved = context.stream_notifications->change(*enabled);
  return changed_and_told(context, "stream-notifications", stream_notifications_payload(*enabled), saved);
}

}  // namespace vornix
