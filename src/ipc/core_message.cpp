/*
 * Writes and reads the lines the agent sends its clients, using ordered_json so members print in
 * the order they are added. parse_core_message sorts a line into an answer, event or directive by
 * the first of id, event and directive it holds, and drops anything malformed.
 */
#include "ipc/core_message.hpp"

#include "json/json_shape.hpp"

#include <utility>

namespace vornix::ipc {

namespace {

using nlohmann::ordered_json;

std::string line_of(const ordered_json& message) {
  return message.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + '\n';
}

std::optional<CoreMessage> answer_of(ordered_json message) {
  const auto id = message.find("id");
  std::optional<std::uint64_t> number;
  // answer_of is only reached when "id" exists; a null id reads as an answer without id, which is
  // what answer_line writes for none, while any other id that is not unsigned drops the line.
  if (id->is_number_unsigned()) {
    number = id->get<std::uint64_t>();
  } else if (!id->is_null()) {
    return std::nullopt;
  }
  message.erase("id");
  if (!message.contains("ok") || !message.at("ok").is_boolean()) return std::nullopt;
  return Answer{number, std::move(message)};
}

std::optional<CoreMessage> event_of(const ordered_json& message) {
  const auto& name = message.at("event");
  const auto payload = message.find("payload");
  if (!name.is_string() || payload == message.end()) return std::nullopt;
  return Event{name.get<std::string>(), *payload};
}

std::optional<CoreMessage> directive_of(ordered_json message) {
  const auto& name = message.at("directive");
  if (!name.is_string()) return std::nullopt;
  std::string directive = name.get<std::string>();
  return Directive{std::move(directive), std::move(message)};
}

}  // namespace

std::string answer_line(std::optional<std::uint64_t> id, const Result<ordered_json>& result) {
  ordered_json message{{"id", id ? ordered_json(*id) : ordered_json(nullptr)}, {"ok", result.has_value()}};
  if (result) {
    message["value"] = *result;
  } else {
    message["error"] = result.error();
  }
  return line_of(message);
}

std::string event_line(std::string_view event, const EventPayload& payload) {
  return line_of(ordered_json{{"event", event}, {"payload", payload}});
}

std::string directive_line(std::string_view directive, ordered_json members) {
  ordered_json message{{"directive", directive}};
  // update adds the members after the name and replaces any key already present.
  message.update(members);
  return line_of(message);
}

std::optional<CoreMessage> parse_core_message(std::string_view line) {
  // The agent is the same user's own process: its lines are read as they are, without the
  // strictness the agent applies to what its clients send; only its depth is bounded.
  if (find_json_fault(line, JsonKeys::may_repeat)) return std::nullopt;
  // With exceptions off, text that is not JSON yields a discarded value, which is not an object
  // and so returns nothing.
  auto message = ordered_json::parse(line, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  // "id" is checked first, so a line with both "id" and "event" is read as an answer.
  if (message.contains("id")) return answer_of(std::move(message));
  if (message.contains("event")) return event_of(message);
  if (message.contains("directive")) return directive_of(std::move(message));
  return std::nullopt;
}

}  // namespace vornix::ipc
