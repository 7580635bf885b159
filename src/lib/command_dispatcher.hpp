#pragma once

#include "lib/command_context.hpp"
#include "lib/command_registry.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <string_view>

namespace vornix {

// Hands each call from the pages to the command of that exact name.
class CommandDispatcher {
 public:
  // Called once per handled call: on the calling thread for immediate commands, on a runtime
  // thread for the others.
  using ReplyHandler = std::function<void(CommandResult)>;

  CommandDispatcher(CommandContext context, boost::asio::any_io_executor runtime);

  // `arguments` is the JSON text of one object whose keys are the argument names. False when no
  // command has this name: the caller answers with its own not-found error.
  bool dispatch(std::string_view name, std::string_view arguments, ReplyHandler on_reply);

 private:
  CommandContext context_;
  boost::asio::any_io_executor runtime_;
};

}  // namespace vornix
