#pragma once

#include "lib/command_registry.hpp"

namespace vornix {

// The settings in force, secrets included: the pages show the OBS password and call the backend
// with the access token.
CommandResult get_settings(CommandContext& context, const CommandArguments& arguments);

// Replaces the whole record with the page's copy and saves it, and switches launch at login to
// the saved launchOnStartup. The links are not touched: new values take effect at the next connect.
CommandResult save_settings(CommandContext& context, const CommandArguments& arguments);

}  // namespace vornix
