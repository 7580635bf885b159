#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vornix {

// A message read from a socket, parsed; nothing when it is not JSON or nests deeper than
// json_nesting_limit. The text is checked as it is read, in one pass.
std::optional<nlohmann::json> parse_socket_json(std::string_view text);

}  // namespace vornix
