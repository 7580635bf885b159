#include "ipc/client_message.hpp"

#include "common/strict_json.hpp"

namespace vornix::ipc {

namespace {

using nlohmann::json;

std::string line_of(const json& message) {
  return message.dump(-1, ' ', false, json::error_handler_t::replace) + '\n';
}

std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

Result<ClientMessage> command_call(std::uint64_t id, const json& message) {
  const auto& name = message.at("command");
  if (!name.is_string()) return failure<ClientMessage>("\"command\" must be a string");
  const auto arguments = message.find("arguments");
  if (arguments == message.end()) return ClientMessage{CommandCall{id, name.get<std::string>(), "{}"}};
  return ClientMessage{CommandCall{id, name.get<std::string>(), dumped(*arguments)}};
}

Result<ClientMessage> control_call(std::uint64_t id, json message) {
  const auto& name = message.at("control");
  if (!name.is_string()) return failure<ClientMessage>("\"control\" must be a string");
  std::string control = name.get<std::string>();
  return ClientMessage{ControlCall{id, std::move(control), std::move(message)}};
}

}  // namespace

Result<ClientMessage> parse_client_message(std::string_view line) {
  auto parsed = parse_strict_json(line);
  if (!parsed || !parsed->is_object()) return failure<ClientMessage>("a message is one JSON object");
  json& message = *parsed;
  const auto id = message.find("id");
  if (id == message.end() || !id->is_number_unsigned()) {
    return failure<ClientMessage>("a message needs an \"id\" that is an unsigned integer");
  }
  const auto number = id->get<std::uint64_t>();
  const int kinds = static_cast<int>(message.contains("command")) + static_cast<int>(message.contains("fetch")) +
                    static_cast<int>(message.contains("control"));
  if (kinds != 1) return failure<ClientMessage>("a message has exactly one of \"command\", \"fetch\" and \"control\"");
  if (message.contains("command")) return command_call(number, message);
  if (message.contains("fetch")) return ClientMessage{FetchCall{number, dumped(message.at("fetch"))}};
  return control_call(number, std::move(message));
}

std::string command_call_line(std::uint64_t id, std::string_view name, const json& arguments) {
  return line_of(json{{"arguments", arguments}, {"command", name}, {"id", id}});
}

std::string fetch_call_line(std::uint64_t id, const json& request) {
  return line_of(json{{"fetch", request}, {"id", id}});
}

std::string control_call_line(std::uint64_t id, json message) {
  message["id"] = id;
  return line_of(message);
}

}  // namespace vornix::ipc
