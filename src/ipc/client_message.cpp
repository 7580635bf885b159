/*
 * Reads and writes the lines clients send the agent. parse_client_message parses one line
 * strictly, requires an unsigned id and exactly one kind member, then hands it to command_call,
 * control_call or fetch_call; these turn page text that is not JSON into a RefusedCall answered
 * under the id, and malformed members into failures. The *_call_line functions build the same
 * shapes as compact lines ending in one line break.
 */
#include "ipc/client_message.hpp"

#include "json/strict_json.hpp"

#include <utility>

namespace vornix::ipc {

namespace {

using nlohmann::json;

std::string line_of(const json& message) {
  // Indent -1 prints on one line and string contents escape their line breaks, so the only break
  // is the appended one; invalid UTF-8 is replaced rather than throwing.
  return message.dump(-1, ' ', false, json::error_handler_t::replace) + '\n';
}

// A page's JSON text, read at the one place it is read.
Result<json> page_text(const json& text) { return parse_strict_json(text.get_ref<const std::string&>()); }

Result<ClientMessage> command_call(std::uint64_t id, json& message) {
  const auto& name = message.at("command");
  if (!name.is_string()) return failure<ClientMessage>("\"command\" must be a string");
  std::string command = name.get<std::string>();
  const auto arguments = message.find("arguments");
  const auto text = message.find("argumentsText");
  if (text == message.end()) {
    // Without either member the arguments are an empty object; "arguments" is taken as given, of
    // any type, for the dispatcher to judge.
    json values = arguments == message.end() ? json::object() : std::move(*arguments);
    return ClientMessage{CommandCall{id, std::move(command), std::move(values)}};
  }
  if (arguments != message.end()) {
    return failure<ClientMessage>("a command has \"arguments\" or \"argumentsText\", not both");
  }
  if (!text->is_string()) return failure<ClientMessage>("\"argumentsText\" must be a string");
  auto values = page_text(*text);
  if (!values) return ClientMessage{RefusedCall{id, command + ": invalid arguments: " + values.error()}};
  return ClientMessage{CommandCall{id, std::move(command), std::move(*values)}};
}

Result<ClientMessage> fetch_call(std::uint64_t id, json& message) {
  if (const auto request = message.find("fetch"); request != message.end()) {
    return ClientMessage{FetchCall{id, std::move(*request)}};
  }
  // parse_client_message counted exactly one of "fetch" and "fetchText", so when "fetch" is absent
  // "fetchText" is present and at cannot throw.
  const auto& text = message.at("fetchText");
  if (!text.is_string()) return failure<ClientMessage>("\"fetchText\" must be a string");
  auto request = page_text(text);
  if (!request) return ClientMessage{RefusedCall{id, "fetch: invalid request: " + request.error()}};
  return ClientMessage{FetchCall{id, std::move(*request)}};
}

Result<ClientMessage> control_call(std::uint64_t id, json message) {
  const auto& name = message.at("control");
  if (!name.is_string()) return failure<ClientMessage>("\"control\" must be a string");
  // The name is copied out before message is moved into the call, since name refers into message.
  std::string control = name.get<std::string>();
  return ClientMessage{ControlCall{id, std::move(control), std::move(message)}};
}

}  // namespace

Result<ClientMessage> parse_client_message(std::string_view line) {
  auto parsed = parse_strict_json(line);
  if (!parsed || !parsed->is_object()) return failure<ClientMessage>("a message is one JSON object");
  json& message = *parsed;
  const auto id = message.find("id");
  // nlohmann marks non-negative integers as unsigned, so negative, fractional or string ids are
  // refused: 7 passes, -7 and 7.0 do not.
  if (id == message.end() || !id->is_number_unsigned()) {
    return failure<ClientMessage>("a message needs an \"id\" that is an unsigned integer");
  }
  const auto number = id->get<std::uint64_t>();
  // Each kind member counts once; a message with both "fetch" and "fetchText" counts 2 and is
  // refused like one with none.
  const int kinds = static_cast<int>(message.contains("command")) + static_cast<int>(message.contains("fetch")) +
                    static_cast<int>(message.contains("fetchText")) + static_cast<int>(message.contains("control"));
  if (kinds != 1) {
    return failure<ClientMessage>(
        "a message has exactly one of \"command\", \"fetch\" (or \"fetchText\") and \"control\"");
  }
  if (message.contains("command")) return command_call(number, message);
  if (message.contains("control")) return control_call(number, std::move(message));
  return fetch_call(number, message);
}

std::string command_call_line(std::uint64_t id, std::string_view name, const json& arguments) {
  return line_of(json{{"arguments", arguments}, {"command", name}, {"id", id}});
}

std::string fetch_call_line(std::uint64_t id, const json& request) {
  return line_of(json{{"fetch", request}, {"id", id}});
}

std::string page_command_call_line(std::uint64_t id, std::string_view name, std::string_view arguments_text) {
  return line_of(json{{"argumentsText", arguments_text}, {"command", name}, {"id", id}});
}

std::string page_fetch_call_line(std::uint64_t id, std::string_view request_text) {
  return line_of(json{{"fetchText", request_text}, {"id", id}});
}

std::string control_call_line(std::uint64_t id, json message) {
  // An "id" already in message is overwritten, so the line carries the given id.
  message["id"] = id;
  return line_of(message);
}

}  // namespace vornix::ipc
