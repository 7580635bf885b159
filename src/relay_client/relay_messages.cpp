#include "relay_client/relay_messages.hpp"

#include <cstdio>

namespace vornix::relay_messages {

namespace {

using json = nlohmann::json;

// Deeper than any request meant for OBS. Copying and writing a JSON value recurse once per level,
// so without a bound one message nested deeply enough would exhaust the stack.
constexpr int nesting_limit = 128;

// The message's value; discarded when it is not JSON or nests deeper than the limit. The reader
// itself keeps its own stack, so the depth is checked while reading.
json parse_message(std::string_view text) {
  bool too_deep = false;
  json message = json::parse(
      text,
      [&too_deep](int depth, json::parse_event_t, json&) {
        too_deep = too_deep || depth > nesting_limit;
        return !too_deep;
      },
      false);
  return too_deep ? json(json::value_t::discarded) : message;
}

const json* member(const json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool is_text(const json* value, std::string_view expected) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

std::string text_or_empty(const json* value) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string{};
}

std::string compact(const json& message) {
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

Incoming version_announcement(const json& message) {
  const json* latest = member(message, "latest_version");
  if (latest == nullptr || !latest->is_string()) return Ignored{};
  return VersionAvailable{latest->get<std::string>(),
                          text_or_empty(member(message, "macos_download_link")),
                          text_or_empty(member(message, "windows_download_link"))};
}

Incoming obs_request(const json& message, const json& request_type) {
  const json* correlation_id = member(message, "correlationId");
  const json* request_data = member(message, "requestData");
  return ForObs{ObsRequest{
      request_type.get<std::string>(),
      correlation_id != nullptr && correlation_id->is_string()
          ? std::optional<std::string>{correlation_id->get<std::string>()}
          : std::nullopt,
      request_data != nullptr && request_data->is_object() ? std::optional<json>{*request_data}
                                                           : std::nullopt}};
}

// Text from the backend as a debugging aid shows it, with quotes, backslashes and control
// characters escaped, so that hostile text cannot forge log lines.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char code[12];
          std::snprintf(code, sizeof code, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += code;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string debug_quoted(std::string_view text) { return "\"" + escaped(text) + "\""; }

}  // namespace

Incoming route(std::string_view text) {
  const json message = parse_message(text);
  if (!message.is_object()) return Ignored{};
  const json* type = member(message, "type");
  if (is_text(type, "ping")) return Ping{};
  if (is_text(type, "version_available")) return version_announcement(message);
  const json* request_type = member(message, "requestType");
  if (request_type != nullptr && request_type->is_string()) return obs_request(message, *request_type);
  return Ignored{};
}

std::string pong() { return compact({{"type", "pong"}}); }

std::string query_response(const ObsResponse& response) {
  return compact({{"correlationId", response.correlation_id},
                  {"responseData", response.response_data},
                  {"type", "query_response"}});
}

std::string agent_status(std::string_view status) {
  return compact({{"status", status}, {"type", "agent_status"}});
}

nlohmann::ordered_json version_available_payload(const VersionAvailable& announcement) {
  return {{"latest_version", announcement.latest_version},
          {"macos_download_link", announcement.macos_download_link},
          {"windows_download_link", announcement.windows_download_link}};
}

std::string forwarding_line(const ObsRequest& request) {
  const std::string correlation =
      request.correlation_id ? "Some(" + debug_quoted(*request.correlation_id) + ")" : "None";
  return "[Relay] forwarding to OBS: " + escaped(request.request_type) + " (correlationId=" + correlation + ")";
}

std::string dropped_request_line(std::string_view request_type) {
  return "[Relay] OBS is not keeping up, request dropped: " + escaped(request_type);
}

}  // namespace vornix::relay_messages
