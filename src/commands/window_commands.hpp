#pragma once

#include "commands/command_registry.hpp"

namespace vornix {

// Sets the inner size of the window to `width` × `height` logical pixels, each an unsigned 32-bit
// integer. Answers null, also when there is no window (then nothing happens).
boost::asio::awaitable<CommandResult> resize_window(CommandContext& context, CommandArguments arguments);

// Minimises the window. Answers null, also when there is no window.
boost::asio::awaitable<CommandResult> minimize_window(CommandContext& context, CommandArguments arguments);

}  // namespace vornix
