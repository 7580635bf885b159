#include "bridge/bridge_answer.hpp"

namespace vornix {

namespace {

using nlohmann::ordered_json;

std::string dumped(const ordered_json& answer) {
  return answer.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string failed(std::string_view error) {
  return dumped(ordered_json{{"ok", false}, {"error", error}});
}

}  // namespace

std::string bridge_answer(const Result<ordered_json>& result) {
  if (!result) return failed(result.error());
  return dumped(ordered_json{{"ok", true}, {"value", *result}});
}

std::string unknown_command_error(std::string_view command) {
  return "unknown command '" + std::string{command} + "'";
}

}  // namespace vornix
