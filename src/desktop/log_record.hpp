#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vornix {

// The window shell's own records (never the agent's "[IPC]", "[OBS]" and "[Relay]" lines).
enum class LogLevel { trace, debug, info, warn, error };

// "[2025-01-31][14:05:09][source][INFO] message" and a line break, the time in UTC. Line breaks
// inside the message become spaces, so that every record is one line.
std::string format_log_line(std::chrono::system_clock::time_point time, std::string_view source,
                            LogLevel level, std::string_view message);

}  // namespace vornix
