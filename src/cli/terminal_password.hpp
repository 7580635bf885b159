#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vornix {

// A password from standard input: typed on the terminal without echo after `prompt` (written to
// standard error) when standard input is a terminal, else its first line. The line break is not
// part of it. Nothing when the input ends before a line starts.
std::optional<std::string> read_password(std::string_view prompt);

}  // namespace vornix
