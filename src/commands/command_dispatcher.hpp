#pragma once

#include "commands/command_context.hpp"
#include "commands/command_registry.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace vornix {

template <typename T>
concept text_of_chars = std::same_as<std::decay_t<T>, const char*> || std::same_as<std::decay_t<T>, char*> ||
                        std::same_as<std::remove_cvref_t<T>, std::string> ||
                        std::same_as<std::remove_cvref_t<T>, std::string_view>;

// Hands each call from the pages to the command of that exact name.
class CommandDispatcher {
 public:
  // Called once per handled call: on the calling thread for immediate commands, on a runtime
  // thread for the others.
  using ReplyHandler = std::function<void(CommandResult)>;

  CommandDispatcher(CommandContext context, boost::asio::any_io_executor runtime);

  // `arguments` is one object whose keys are the argument names, or null for none; the JSON text
  // it came as was read where it arrived. False when no command has this name: the caller answers
  // with its own not-found error.
  bool dispatch(std::string_view name, nlohmann::json arguments, ReplyHandler on_reply);
  // Text such as "{}" would otherwise quietly become a JSON string, which every command refuses.
  template <typename Text>
    requires text_of_chars<Text>
  bool dispatch(std::string_view name, Text&& arguments, ReplyHandler on_reply) = delete;

 private:
  CommandContext context_;
  boost::asio::any_io_executor runtime_;
};

}  // namespace vornix
