/*
 * Turns text from the backend relay into one Incoming alternative, and builds the JSON lines the
 * agent sends back. route parses the text and looks at "type" before "requestType", so a message
 * with type "ping" is a Ping even when it also has a requestType. The helpers accept a missing
 * member or one of the wrong JSON type and fall back to nullptr, an empty string or Ignored. All
 * outgoing text goes through compact.
 */
#include "relay_client/relay_messages.hpp"

#include "diagnostics/line_text.hpp"
#include "json/socket_json.hpp"

namespace vornix::relay_messages {

namespace {

using json = nlohmann::json;

// Null when the key is absent, so callers can test presence and type in one expression without
// catching exceptions.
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

// An indent of -1 gives one line with no newlines, and the replace handler puts U+FFFD in place of
// invalid UTF-8 instead of throwing while dumping.
std::string compact(const json& message) {
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Only latest_version is required. For example,
// {"type":"version_available","latest_version":"2.1"} becomes VersionAvailable{"2.1","",""}, while
// a numeric latest_version makes the whole message Ignored.
Incoming version_announcement(const json& message) {
  const json* latest = member(message, "latest_version");
  if (latest == nullptr || !latest->is_string()) return Ignored{};
  return VersionAvailable{latest->get<std::string>(),
                          text_or_empty(member(message, "macos_download_link")),
                          text_or_empty(member(message, "windows_download_link"))};
}

// The correlation id is kept only when it is a string, and requestData only when it is an object.
// A numeric correlationId therefore becomes nullopt, and such a request later gets no null answer
// when refused. request_type is known to be a string because route checked it.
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

}  // namespace

// Text that fails to parse, or parses to an array or scalar, is Ignored before any member is read.
Incoming route(std::string_view text) {
  const auto parsed = parse_socket_json(text);
  if (!parsed || !parsed->is_object()) return Ignored{};
  const json& message = *parsed;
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
  return "[Relay] forwarding to OBS: " + request_for_line(request);
}

// The request type comes from the backend, so it is escaped before it is put into a diagnostic
// line.
std::string dropped_request_line(std::string_view request_type) {
  return "[Relay] OBS is not keeping up, request dropped: " + escaped_for_line(request_type);
}

}  // namespace vornix::relay_messages
