#include "common/strict_json.hpp"

#include "common/json_shape.hpp"

namespace vornix {

Result<nlohmann::json> parse_strict_json(std::string_view text) {
  if (const auto fault = find_json_fault(text, JsonKeys::unique)) {
    return failure<nlohmann::json>(json_fault_text(*fault));
  }
  return success(nlohmann::json::parse(text, nullptr, false));
}

}  // namespace vornix
