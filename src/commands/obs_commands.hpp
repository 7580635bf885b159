#pragma once

#include "commands/command_registry.hpp"

namespace vornix {

// Each only queues a message for the links and answers null; the outcome reaches the pages later
// through "obs-status" and "status-update".

// Connects the OBS link with the given host, port and password (the stored settings are not
// touched).
boost::asio::awaitable<CommandResult> connect_obs(CommandContext& context, CommandArguments arguments);

boost::asio::awaitable<CommandResult> disconnect_obs(CommandContext& context, CommandArguments arguments);

// Disconnects OBS, then the relay; never fails.
boost::asio::awaitable<CommandResult> disconnect_all(CommandContext& context, CommandArguments arguments);

}  // namespace vornix
