#pragma once

#include "desktop/log_recorder.hpp"

#include <filesystem>

namespace vornix {

// Makes the desktop send vornix:// links to this agent: on Linux, a desktop entry for the user
// (rewritten when missing or when the agent has moved) set as the scheme's default handler with
// xdg-mime, unless the agent's installation carries that entry itself. Failures are recorded in
// `log`; the agent works on without links.
void register_sign_in_scheme(const std::filesystem::path& executable, const LogRecorder& log);

}  // namespace vornix
