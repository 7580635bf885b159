#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vornix {

struct ObsTarget {
  std::string host;
  std::uint16_t port = 0;
};

// `vornix-agent obs`: stores OBS's address in the settings of `data_dir` and the password, read
// from standard input (without echo on a terminal; an empty line for none), in the credential
// store; a running agent stores them itself and connects at once. Answers 0, or 1 with the reason
// on standard error when nothing was stored.
int set_up_obs_from_command_line(const std::filesystem::path& data_dir, const ObsTarget& target);

// `vornix-agent obs --detect`: the same with OBS at 127.0.0.1 and the port and password of OBS
// Studio's own settings, which it says where it found (never the password) and whether OBS's
// server is switched on. Answers 1 when they were not found.
int detect_obs_from_command_line(const std::filesystem::path& data_dir);

}  // namespace vornix
