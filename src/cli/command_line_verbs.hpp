#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vornix {

// The command line's help: the agent's own options and the verbs.
extern const std::string_view agent_usage;

// Says what is wrong with the command line, and how to use it, on standard error; answers the
// exit status of a usage error, 2.
int usage_error(std::string_view problem, std::string_view usage = agent_usage);

// The folder of the settings and the log, or nothing after a line on standard error.
std::optional<std::filesystem::path> data_dir_or_complain();

// Runs the verb named first on the command line (login, logout, status, obs, each with a --help
// of its own) and answers its exit status; nothing when the first argument names no verb.
std::optional<int> run_verb(int argc, char** argv);

}  // namespace vornix
