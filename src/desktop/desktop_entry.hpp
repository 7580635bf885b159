#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vornix {

// The freedesktop.org desktop entries through which the desktop starts the agent, in `profile`
// (see profile_name; empty for the user's own).

// Registers the agent as the handler of vornix:// links, which it receives as its argument.
std::string scheme_handler_desktop_entry(const std::filesystem::path& executable, std::string_view profile);

// Starts the agent, without arguments, when the user logs in.
std::string autostart_desktop_entry(const std::filesystem::path& executable, std::string_view profile);

}  // namespace vornix
