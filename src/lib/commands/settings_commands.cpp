#include "lib/commands/settings_commands.hpp"

#include "store/settings_json.hpp"

#include <utility>

namespace vornix {

CommandResult get_settings(CommandContext& context, const CommandArguments&) {
  return success(settings_to_json(context.state.settings->snapshot()));
}

CommandResult save_settings(CommandContext& context, const CommandArguments& arguments) {
  const auto value = arguments.required("settings");
  if (!value) return failure<nlohmann::ordered_json>(value.error());
  auto incoming = settings_from_json(*value);
  if (!incoming) return failure<nlohmann::ordered_json>(arguments.problem("settings", incoming.error()));

  const AgentSettings saved = context.state.settings->update([&incoming](AgentSettings& settings) {
    // The relay API key belongs to the deployment, never to the page.
    incoming->api_key = std::move(settings.api_key);
    settings = std::move(*incoming);
  });
  // The switch in the pages is only worth something if saving it changes the registration.
  if (context.launch_at_login != nullptr) context.launch_at_login->apply(saved.launch_on_startup);
  return success(nlohmann::ordered_json{});
}

}  // namespace vornix
