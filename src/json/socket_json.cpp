/*
 * Parses with repeated keys allowed and drops the fault's kind and position, so any failure
 * becomes an empty result.
 */
#include "json/socket_json.hpp"

#include "json/json_shape.hpp"

namespace vornix {

std::optional<nlohmann::json> parse_socket_json(std::string_view text) {
  auto parsed = parse_json_within_limits(text, JsonKeys::may_repeat);
  if (std::holds_alternative<JsonFault>(parsed)) return std::nullopt;
  return std::get<nlohmann::json>(std::move(parsed));
}

}  // namespace vornix
