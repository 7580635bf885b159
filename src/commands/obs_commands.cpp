#include "commands/obs_commands.hpp"

#include <utility>

namespace vornix {

namespace {

CommandResult queued(bool sent) {
  if (!sent) return failure<nlohmann::ordered_json>("channel closed");
  return success(nlohmann::ordered_json{});
}

}  // namespace

boost::asio::awaitable<CommandResult> connect_obs(CommandContext& context, CommandArguments arguments) {
  auto host = arguments.required_string("host");
  if (!host) co_return failure<nlohmann::ordered_json>(host.error());
  const auto port = arguments.required_port("port");
  if (!port) co_return failure<nlohmann::ordered_json>(port.error());
  auto password = arguments.required_string("password");
  if (!password) co_return failure<nlohmann::ordered_json>(password.error());

  ObsCommand connect = obs_command::Connect{std::move(*host), *port, std::move(*password)};
  co_return queued(co_await context.state.obs_commands.send(std::move(connect)));
}

boost::asio::awaitable<CommandResult> disconnect_obs(CommandContext& context, CommandArguments) {
  co_return queued(co_await context.state.obs_commands.send(obs_command::Disconnect{}));
}

boost::asio::awaitable<CommandResult> disconnect_all(CommandContext& context, CommandArguments) {
  // A link that has ended needs no disconnecting.
  co_await context.state.obs_commands.send(obs_command::Disconnect{});
  co_await context.state.relay_commands.send(relay_command::Disconnect{});
  co_return success(nlohmann::ordered_json{});
}

}  // namespace vornix
