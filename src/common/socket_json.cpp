#include "common/socket_json.hpp"

#include "common/json_shape.hpp"

namespace vornix {

std::optional<nlohmann::json> parse_socket_json(std::string_view text) {
  if (find_json_fault(text, JsonKeys::may_repeat)) return std::nullopt;
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace vornix
