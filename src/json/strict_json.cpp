/*
 * Wraps the unique-key, depth-limited parse in a Result whose error is the fault's text, such as
 * "duplicate field 'a'".
 */
#include "json/strict_json.hpp"

#include "json/json_shape.hpp"

namespace vornix {

Result<nlohmann::json> parse_strict_json(std::string_view text) {
  auto parsed = parse_json_within_limits(text, JsonKeys::unique);
  if (auto* fault = std::get_if<JsonFault>(&parsed)) return failure<nlohmann::json>(json_fault_text(*fault));
  return success(std::get<nlohmann::json>(std::move(parsed)));
}

}  // namespace vornix
