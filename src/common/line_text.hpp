#pragma once

#include <string>
#include <string_view>

namespace vornix {

// Text from a peer as it may stand in a diagnostic line: quote, backslash and control characters
// escaped, so that it shows as what it is and can never start a line of its own.
std::string escaped_for_line(std::string_view text);

// The same in double quotes, for values that may be empty or hold spaces.
std::string quoted_for_line(std::string_view text);

}  // namespace vornix
