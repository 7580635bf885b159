#include "commands/status_commands.hpp"

#include "state/credential_store_report.hpp"

namespace vornix {

CommandResult get_status(CommandContext& context, const CommandArguments&) {
  const LinkStatus unknown;
  const EventPayload status = (context.link_status != nullptr ? *context.link_status : unknown).snapshot();
  return success(nlohmann::ordered_json::parse(status.dump()));
}

CommandResult get_credential_store_status(CommandContext& context, const CommandArguments&) {
  return success(credential_store_status_payload(context.state.settings->credential_store_status()));
}

}  // namespace vornix
