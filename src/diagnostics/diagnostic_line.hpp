#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vornix {

// The longest line written, in bytes; a longer one is cut, and says so.
inline constexpr std::size_t diagnostic_line_limit = 4096;

// The line as written, with its line break: no longer than diagnostic_line_limit, so that no
// caller, whatever text it was given, can flood a terminal or a log file with one line. A cut
// never splits a UTF-8 letter and ends in " [line cut]".
std::string diagnostic_line(std::string_view line);

// Writes all of `bytes` to `fd`, retrying after a signal. A closed or full stream loses what is
// left; the caller carries on regardless.
void write_whole(int fd, std::string_view bytes);

}  // namespace vornix
