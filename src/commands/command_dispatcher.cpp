#include "commands/command_dispatcher.hpp"

#include <boost/asio/co_spawn.hpp>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace vornix {

namespace {

const CommandDefinition* find_command(std::string_view name) {
  const auto commands = command_registry();
  const auto found = std::ranges::find(commands, name, &CommandDefinition::name);
  return found == commands.end() ? nullptr : &*found;
}

// Null stands for "no arguments", as an absent argument object does on the socket.
Result<nlohmann::json> checked_arguments(std::string_view name, nlohmann::json arguments) {
  if (arguments.is_null()) return success(nlohmann::json::object());
  if (!arguments.is_object()) {
    return failure<nlohmann::json>(std::string{name} + ": invalid arguments: expected an object");
  }
  return success(std::move(arguments));
}

std::string internal_error(std::string_view name) {
  return std::string{name} + ": internal error";
}

}  // namespace

CommandDispatcher::CommandDispatcher(CommandContext context, boost::asio::any_io_executor runtime)
    : context_{std::move(context)}, runtime_{std::move(runtime)} {}

bool CommandDispatcher::dispatch(std::string_view name, nlohmann::json arguments, ReplyHandler on_reply) {
  const CommandDefinition* command = find_command(name);
  if (command == nullptr) return false;

  auto values = checked_arguments(name, std::move(arguments));
  if (!values) {
    on_reply(failure<nlohmann::ordered_json>(values.error()));
    return true;
  }
  CommandArguments command_arguments{std::string{name}, std::move(*values)};

  if (const auto* immediate = std::get_if<ImmediateCommand>(&command->run)) {
    CommandResult result = failure<nlohmann::ordered_json>(internal_error(name));
    try {
      result = (*immediate)(context_, command_arguments);
    } catch (...) {
      // A command that throws has a bug; the page still gets an answer.
    }
    on_reply(std::move(result));
    return true;
  }

  const auto async = std::get<AsyncCommand>(command->run);
  boost::asio::co_spawn(
      runtime_, async(context_, std::move(command_arguments)),
      [on_reply = std::move(on_reply), name = std::string{name}](std::exception_ptr error,
                                                                CommandResult result) {
        on_reply(error ? failure<nlohmann::ordered_json>(internal_error(name)) : std::move(result));
      });
  return true;
}

}  // namespace vornix
