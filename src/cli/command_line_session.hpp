#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vornix {

struct CommandLineLogin {
  std::string email;
  std::optional<std::string> backend_url;  // stored with the tokens when given
};

// `vornix-agent login`: signs in without a window, with the password read from standard input
// (without echo on a terminal), and stores the tokens in the settings of `data_dir` and the
// credential store, as the agent's own login does; while an agent runs, it signs in through that
// agent instead. Answers the exit code: 0 when the session is stored, 1 with the reason on
// standard error otherwise (nothing is stored then).
int log_in_from_command_line(const std::filesystem::path& data_dir, const CommandLineLogin& login);

// `vornix-agent logout`: clears both tokens and then revokes the stored session on the backend, if
// there is one (through the running agent, when there is one, which also disconnects its relay).
// Answers 0, or 1 with the reason on standard error when the tokens stay stored or the backend
// could not be told.
int log_out_from_command_line(const std::filesystem::path& data_dir);

// What a sign-out that took here, but not at the backend, says.
std::string signed_out_but_not_revoked(std::string_view reason);

}  // namespace vornix
