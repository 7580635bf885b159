#include "commands/settings_commands.hpp"

#include "obs_settings/obs_websocket_settings.hpp"
#include "store/settings_json.hpp"

#include <utility>

namespace vornix {

namespace {

bool holds_session(const AgentSettings& settings) {
  return !settings.access_token.empty() || !settings.refresh_token.empty();
}

// Puts the record that `make_incoming` builds from the current one in force, and switches launch
// at login to its launchOnStartup. Tokens are good only at the backend that issued them: a record
// that points at another backend ends the stored session, and its tokens go, whichever the caller
// sent, so that the old refresh token can never reach the new host.
template <class MakeIncoming>
CommandResult put_in_force(CommandContext& context, MakeIncoming make_incoming) {
  bool session_ended = false;
  const AgentSettings saved = context.state.settings->update([&](AgentSettings& settings) {
    AgentSettings incoming = make_incoming(std::as_const(settings));
    // The relay API key belongs to the deployment, never to the caller.
    incoming.api_key = std::move(settings.api_key);
    session_ended = incoming.vornix_backend_url != settings.vornix_backend_url && holds_session(settings);
    if (session_ended) {
      incoming.access_token.clear();
      incoming.refresh_token.clear();
    }
    settings = std::move(incoming);
  });
  if (session_ended) {
    // Only the relay's own task may wait on its channel; when the channel is full, the relay stays
    // on the old backend with the old token, which is still no token of the new one.
    context.state.relay_commands.try_send(relay_command::Disconnect{});
    // The caller's copy still holds the tokens, and its next save would bring them back.
    context.app.events.emit("settings-updated", settings_to_json(saved));
  }
  // The switch in the pages is only worth something if saving it changes the registration.
  if (context.launch_at_login != nullptr) context.launch_at_login->apply(saved.launch_on_startup);
  return success(nlohmann::ordered_json{});
}

}  // namespace

CommandResult get_settings(CommandContext& context, const CommandArguments&) {
  return success(settings_to_json(context.state.settings->snapshot()));
}

CommandResult save_settings(CommandContext& context, const CommandArguments& arguments) {
  const auto value = arguments.required("settings");
  if (!value) return failure<nlohmann::ordered_json>(value.error());
  auto incoming = settings_from_json(*value);
  if (!incoming) return failure<nlohmann::ordered_json>(arguments.problem("settings", incoming.error()));
  return put_in_force(context, [&incoming](const AgentSettings&) { return std::move(*incoming); });
}

CommandResult change_settings(CommandContext& context, const CommandArguments& arguments) {
  const auto changes = arguments.required("changes");
  if (!changes) return failure<nlohmann::ordered_json>(changes.error());
  // A fault does not depend on the record the changes go over: checked before the lock is taken.
  if (const auto checked = settings_with_changes(AgentSettings{}, *changes); !checked) {
    return failure<nlohmann::ordered_json>(arguments.problem("changes", checked.error()));
  }
  // Applied under the lock, so that a field the caller leaves alone (a refresh token renewed
  // meanwhile) keeps its newest value.
  return put_in_force(context, [&changes](const AgentSettings& current) {
    return *settings_with_changes(current, *changes);
  });
}

CommandResult find_obs_settings(CommandContext& context, const CommandArguments&) {
  const auto found = find_obs_websocket_settings();
  if (!found) return failure<nlohmann::ordered_json>(found.error());
  const AgentSettings saved = context.state.settings->update([&](AgentSettings& settings) {
    settings.obs_host = local_obs_host;
    settings.obs_port = found->port;
    settings.obs_password = found->password.value_or("");
  });
  context.app.events.emit("settings-updated", settings_to_json(saved));
  nlohmann::ordered_json answer{{"host", local_obs_host},
                                {"port", found->port},
                                {"passwordFound", found->password.has_value()},
                                {"serverEnabled", found->server_enabled},
                                {"source", found->source.string()}};
  if (!found->server_enabled) answer["advice"] = obs_server_off_advice;
  return success(std::move(answer));
}

}  // namespace vornix
