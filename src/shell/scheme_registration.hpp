#pragma once

#include <filesystem>

namespace vornix::shell {

// Makes the desktop send vornix:// links to this agent: on Linux, a desktop entry for the user
// (rewritten when missing or when the agent has moved) set as the scheme's default handler with
// xdg-mime. Failures are logged; the agent works on without links.
void register_sign_in_scheme(const std::filesystem::path& executable);

}  // namespace vornix::shell
