#include "lib/commands/session_commands.hpp"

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

  std::string stored_url = context.state.settings->snapshot().vornix_backend_url;
  const auto tokens = co_await context.backend.login(std::move(stored_url), std::move(*email),
                                                     std::move(*password));
  if (!tokens) co_return failure<nlohmann::ordered_json>(tokens.error());
  context.state.settings->update([&tokens](AgentSettings& record) { set_tokens(record, *tokens); });

  // Read again: the URL may have changed while the backend was answering.
  const AgentSettings current = context.state.settings->snapshot();
  context.app.diagnostics.progress("[IPC] connecting relay to " + current.vornix_backend_url);
  relay_command::Connect connect{current.vornix_backend_url, tokens->access_token, current.api_key};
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
  const AgentSettings stored = context.state.settings->snapshot();
  if (!stored.access_token.empty()) {
    co_await context.backend.logout(stored.vornix_backend_url, stored.access_token);
  }
  co_return success(nlohmann::ordered_json{});
}

}  // namespace vornix
