#include "lib/commands/activity_commands.hpp"

namespace vornix {

namespace {

nlohmann::ordered_json level_payload(PermissionLevel level) {
  return {{"level", permission_level_name(level)}};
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
  return success(level_payload(context.permission->level()));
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
  context.app.events.emit("permission-level", level_payload(*level));
  if (!saved) return failure<nlohmann::ordered_json>("the level is in force, but it could not be saved for the next start");
  return success(level_payload(*level));
}

}  // namespace vornix
