#include "common/socket_json.hpp"

namespace vornix {

std::optional<nlohmann::json> parse_socket_json(std::string_view text) {
  bool too_deep = false;
  nlohmann::json message = nlohmann::json::parse(
      text,
      [&too_deep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        too_deep = too_deep || depth > socket_json_nesting_limit;
        return !too_deep;
      },
      false);
  if (too_deep || message.is_discarded()) return std::nullopt;
  return message;
}

}  // namespace vornix
