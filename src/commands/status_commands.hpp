#pragma once

#include "commands/command_registry.hpp"

namespace vornix {

// The state of both links now: {"obsConnected", "relayConnected", "obsState"}, for a page that
// has just loaded and missed the events before it.
CommandResult get_status(CommandContext& context, const CommandArguments& arguments);

// Where the secrets are kept now, as the "credential-store-status" event last told it: for a page
// that has just loaded and must show the memory-only notice.
CommandResult get_credential_store_status(CommandContext& context, const CommandArguments& arguments);

}  // namespace vornix
