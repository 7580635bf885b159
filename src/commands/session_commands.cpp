#include "commands/session_commands.hpp"

#include "store/settings_json.hpp"

#include <string>
#include <utility>

namespace vornix {

namespace {

CommandResult channel_closed() { return failure<nlohmann::ordered_json>("channel closed"); }

// Both tokens are always written together; an empty refresh token replaces a stored one too.
void set_tokens(AgentSettings& record, const TokenPair& tokens) {
  record.access_token = tokens.access_token;
  record.refresh_token = tokens.refresh_token;
}

}  // namespace

boost::asio::awaitable<CommandResult> login(CommandContext& context, CommandArguments arguments) {
  auto email = arguments.required_string("email");
  if (!email) co_return failure<nlohmann::ordered_json>(email.error());
  auto password = arguments.required_string("password");
  if (!password) co_return failure<nlohmann::ordered_json>(password.error());
  auto other_backend = arguments.optional_string("backendUrl");
  if (!other_backend) co_return failure<nlohmann::ordered_json>(other_backend.error());

  const std::string url = other_backend->value_or(context.state.settings->snapshot().vornix_backend_url);
  const auto tokens = co_await context.backend.login(url, std::move(*email), std::move(*password));
  if (!tokens) co_return failure<nlohmann::ordered_json>(tokens.error());
  // The URL goes with the tokens it issued, whatever was stored meanwhile: a token must never be
  // sent to a backend that did not issue it.
  const AgentSettings stored = context.state.settings->update([&](AgentSettings& record) {
    record.vornix_backend_url = url;
    set_tokens(record, *tokens);
  });

  context.app.diagnostics.progress("[IPC] connecting relay to " + url);
  relay_command::Connect connect{url, tokens->access_token, stored.api_key};
  if (!co_await context.state.relay_commands.send(std::move(connect))) co_return channel_closed();
  co_return success(nlohmann::ordered_json{{"accessToken", tokens->access_token},
                                           {"refreshToken", tokens->refresh_token}});
}

boost::asio::awaitable<CommandResult> refresh_session(CommandContext& context, CommandArguments) {
  const AgentSettings stored = context.state.settings->snapshot();
  if (stored.refresh_token.empty()) {
    co_return failure<nlohmann::ordered_json>("No refresh token available");
  }
  const auto tokens =
      co_await context.backend.refresh(stored.vornix_backend_url, stored.refresh_token);
  if (!tokens) co_return failure<nlohmann::ordered_json>(tokens.error());
  // The user may have signed out, or in as someone else, while the backend answered: the tokens
  // of the session refreshed here would then sign them back in, or in as the wrong account.
  const auto updated = context.state.settings->update_if(
      [&stored](const AgentSettings& current) { return current.refresh_token == stored.refresh_token; },
      [&tokens](AgentSettings& record) { set_tokens(record, *tokens); });
  if (!updated) co_return failure<nlohmann::ordered_json>(std::string{session_changed_during_refresh});

  context.app.events.emit("settings-updated", settings_to_json(*updated));
  relay_command::Connect connect{stored.vornix_backend_url, tokens->access_token, stored.api_key};
  if (!co_await context.state.relay_commands.send(std::move(connect))) co_return channel_closed();
  co_return success(nlohmann::ordered_json{});
}

boost::asio::awaitable<CommandResult> logout(CommandContext& context, CommandArguments) {
  // Signed out here first, whatever the backend says or however long it takes to say it: a session
  // the user ended must not go on carrying the service's requests to OBS.
  AgentSettings signed_in;
  const AgentSettings signed_out = context.state.settings->update([&signed_in](AgentSettings& record) {
    signed_in = record;
    set_tokens(record, TokenPair{});
  });
  // A relay link that has ended needs no disconnecting.
  co_await context.state.relay_commands.send(relay_command::Disconnect{});
  context.app.events.emit("settings-updated", settings_to_json(signed_out));

  nlohmann::ordered_json answer{{"signedOut", true}};
  if (!signed_in.access_token.empty()) {
    const auto revoked = co_await context.backend.logout(signed_in.vornix_backend_url, signed_in.access_token);
    if (!revoked) answer["revocationError"] = revoked.error();
  }
  co_return success(std::move(answer));
}

}  // namespace vornix
