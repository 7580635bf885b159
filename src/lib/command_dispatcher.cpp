/*
 * Looks a command up by name, parses its argument text, and runs it either inline or as a
 * coroutine on the runtime executor. A found command answers through on_reply once. An unknown
 * name returns false with no reply, so the caller must answer. Bad arguments and exceptions become
 * failures naming the command.
 */
#include "lib/command_dispatcher.hpp"

#include "common/strict_json.hpp"

#include <boost/asio/co_spawn.hpp>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace vornix {

namespace {

const CommandDefinition* find_command(std::string_view name) {
  const auto commands = command_registry();
  // The projection compares each definition's name, so the first definition with an equal name is
  // chosen.
  const auto found = std::ranges::find(commands, name, &CommandDefinition::name);
  return found == commands.end() ? nullptr : &*found;
}

// An absent argument object stands for "no arguments".
Result<nlohmann::json> parse_arguments(std::string_view name, std::string_view arguments) {
  // Empty or whitespace-only text, such as "" or " \n", means an empty object.
  if (arguments.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return success(nlohmann::json::object());
  }
  // Strict parsing refuses repeated keys. {"a":1,"a":2} gives "name: invalid arguments: duplicate
  // field 'a'".
  auto values = parse_strict_json(arguments);
  if (!values) return failure<nlohmann::json>(std::string{name} + ": invalid arguments: " + values.error());
  // Valid JSON that is not an object, such as [1], is refused.
  if (!values->is_object()) {
    return failure<nlohmann::json>(std::string{name} + ": invalid arguments: expected an object");
  }
  return values;
}

std::string internal_error(std::string_view name) {
  return std::string{name} + ": internal error";
}

}  // namespace

CommandDispatcher::CommandDispatcher(CommandContext context, boost::asio::any_io_executor runtime)
    : context_{std::move(context)}, runtime_{std::move(runtime)} {}

bool CommandDispatcher::dispatch(std::string_view name, std::string_view arguments,
                                 ReplyHandler on_reply) {
  const CommandDefinition* command = find_command(name);
  if (command == nullptr) return false;

  auto values = parse_arguments(name, arguments);
  if (!values) {
    on_reply(failure<nlohmann::ordered_json>(values.error()));
    return true;
  }
  CommandArguments command_arguments{std::string{name}, std::move(*values)};

  if (const auto* immediate = std::get_if<ImmediateCommand>(&command->run)) {
    // This is preset to the internal-error failure, so a throwing command leaves this as the
    // answer.
    CommandResult result = failure<nlohmann::ordered_json>(internal_error(name));
    try {
      result = (*immediate)(context_, command_arguments);
    } catch (...) {
      // A command that throws has a bug; the page still gets an answer.
    }
    on_reply(std::move(result));
    return true;
  }

  // The coroutine function is copied out of the variant, and the arguments move into the coroutine
  // it starts.
  const auto async = std::get<AsyncCommand>(command->run);
  boost::asio::co_spawn(
      runtime_, async(context_, std::move(command_arguments)),
      [on_reply = std::move(on_reply), name = std::string{name}](std::exception_ptr error,
                                                                CommandResult result) {
        // An exception escaping the coroutine becomes the internal error; otherwise the command's
        // own result is passed on.
        on_reply(error ? failure<nlohmann::ordered_json>(internal_error(name)) : std::move(result));
      });
  // This returns before an async command finishes; its reply arrives later through the completion
  // handler.
  return true;
}

}  // namespace vornix
