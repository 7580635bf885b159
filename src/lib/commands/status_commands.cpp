#include "lib/commands/status_commands.hpp"

namespace vornix {

CommandResult get_status(CommandContext& context, const CommandArguments&) {
  const LinkStatus unknown;
  const EventPayload status = (context.link_status != nullptr ? *context.link_status : unknown).snapshot();
  return success(nlohmann::ordered_json::parse(status.dump()));
}

}  // namespace vornix
