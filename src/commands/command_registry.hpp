#pragma once

#include "vocabulary/result.hpp"
#include "commands/command_arguments.hpp"
#include "commands/command_context.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <span>
#include <string_view>
#include <variant>

namespace vornix {

// A command answers a JSON value or an error text for the page. Objects keep the order they were
// built in, so the settings record reads in field order.
using CommandResult = Result<nlohmann::ordered_json>;

// Runs at once on the thread that delivers the call.
using ImmediateCommand = CommandResult (*)(CommandContext& context,
                                           const CommandArguments& arguments);
// Runs as a task on the async runtime.
using AsyncCommand = boost::asio::awaitable<CommandResult> (*)(CommandContext& context,
                                                               CommandArguments arguments);

struct CommandDefinition {
  std::string_view name;
  std::variant<ImmediateCommand, AsyncCommand> run;
};

// The commands the pages may call, by their exact names.
std::span<const CommandDefinition> command_registry();

}  // namespace vornix
