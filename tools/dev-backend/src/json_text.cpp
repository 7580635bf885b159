/*
 * Serializes answers and reads string members of parsed JSON.
 */
#include "json_text.hpp"

namespace vornix::dev_backend {

std::string compact_json(const nlohmann::json& value) {
  // With no indent the output is a single line. With ensure_ascii false, non-ASCII text is written
  // as UTF-8 rather than as escapes.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> string_member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace vornix::dev_backend
