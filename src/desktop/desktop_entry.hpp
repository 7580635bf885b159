#pragma once

#include <filesystem>
#include <string>

namespace vornix {

// The freedesktop.org desktop entries through which the desktop starts the agent.

// Registers the agent as the handler of vornix:// links, which it receives as its argument.
std::string scheme_handler_desktop_entry(const std::filesystem::path& executable);

// Starts the agent, without arguments, when the user logs in.
std::string autostart_desktop_entry(const std::filesystem::path& executable);

}  // namespace vornix
