#pragma once

#include <string>
#include <string_view>

namespace vornix {

// Text from a peer as it may stand in a diagnostic line: quote, backslash and control characters
// escaped, so that it shows as what it is and can never start a line of its own. The same goes for
// the characters that end a line or reorder the text around them on a terminal or in a log viewer
// (C1 controls, line and paragraph separators, direction marks, embeddings, overrides and
// isolates). Bytes that are not UTF-8 are left as they are: no terminal reads them as any of these.
std::string escaped_for_line(std::string_view text);

// The same in double quotes, for values that may be empty or hold spaces.
std::string quoted_for_line(std::string_view text);

}  // namespace vornix
