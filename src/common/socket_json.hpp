#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vornix {

// Deeper than any message a peer means to send. Copying, writing and destroying a JSON value
// recurse once per level, so without a bound one message nested deeply enough would exhaust the
// stack.
inline constexpr int socket_json_nesting_limit = 128;

// A message read from a socket, parsed; nothing when it is not JSON or nests deeper than the
// limit. The depth is checked while reading, before any deep value exists.
std::optional<nlohmann::json> parse_socket_json(std::string_view text);

}  // namespace vornix
