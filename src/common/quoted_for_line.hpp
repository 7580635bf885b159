#pragma once

#include <string>
#include <string_view>

namespace vornix {

// `text` in double quotes with quote, backslash and control characters escaped, so that a value
// from a peer shows in a diagnostic line as what it is and can never start a line of its own.
std::string quoted_for_line(std::string_view text);

}  // namespace vornix
