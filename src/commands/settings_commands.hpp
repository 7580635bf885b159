#pragma once

#include "commands/command_registry.hpp"

namespace vornix {

// The settings in force, secrets included: the pages show the OBS password and call the backend
// with the access token.
CommandResult get_settings(CommandContext& context, const CommandArguments& arguments);

// Replaces the whole record with the page's copy and saves it, and switches launch at login to
// the saved launchOnStartup. New values take effect at the next connect, except a new backend URL
// while signed in: that signs out (both tokens go and the relay disconnects), and the pages hear
// of it through "settings-updated".
CommandResult save_settings(CommandContext& context, const CommandArguments& arguments);

// save_settings for the fields that the object "changes" names (the command line's settings
// edits); the others keep the values they have when the change is applied.
CommandResult change_settings(CommandContext& context, const CommandArguments& arguments);

// Takes OBS's port and password from OBS Studio's own settings on this computer, for OBS at
// 127.0.0.1, stores them (the password in the credential store) and tells the pages through
// "settings-updated". Answers {"host", "port", "passwordFound", "serverEnabled", "source"}, with
// "advice" when OBS's server is switched off; never the password.
CommandResult find_obs_settings(CommandContext& context, const CommandArguments& arguments);

}  // namespace vornix
