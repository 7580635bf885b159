#include "obs_client/obs_messages.hpp"

#include "obs_client/obs_authentication.hpp"

namespace vornix::obs_messages {

namespace {

using json = nlohmann::json;

// The member of an object, or nothing when there is no value, it is not an object or it lacks
// the member; so that paths read as member(member(&message, "d"), "requestId").
const json* member(const json* value, std::string_view key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto found = value->find(key);
  return found == value->end() ? nullptr : &*found;
}

json value_or_null(const json* value) { return value != nullptr ? *value : json{}; }

// OBS always sends both as strings; anything else counts as empty, as the protocol's own
// clients do.
std::string text_or_empty(const json* value) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string{};
}

std::optional<bool> boolean_or_nothing(const json* value) {
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

// Every object the agent writes is compact with its keys in ascending order, which is what
// nlohmann::json (a sorted map) gives.
std::string compact(const json& message) {
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

json message(Op op, json data) {
  return {{"op", static_cast<std::uint64_t>(op)}, {"d", std::move(data)}};
}

}  // namespace

std::optional<std::uint64_t> op_of(const json& message) {
  const json* op = member(&message, "op");
  if (op == nullptr || !op->is_number_unsigned()) return std::nullopt;
  return op->get<std::uint64_t>();
}

// obs-websocket's EventSubscription::General (ExitStarted among them). Left out, the subscription
// would be to every event that is not high-volume, each read and dropped.
constexpr std::uint64_t general_events = 1;

std::string identify(const json& hello, std::string_view password) {
  json data{{"eventSubscriptions", general_events}, {"rpcVersion", 1}};
  const json* authentication = member(member(&hello, "d"), "authentication");
  if (!password.empty() && authentication != nullptr && authentication->is_object()) {
    data["authentication"] = obs_authentication(password, text_or_empty(member(authentication, "salt")),
                                                text_or_empty(member(authentication, "challenge")));
  }
  return compact(message(Op::identify, std::move(data)));
}

json negotiated_rpc_version(const json& identified) {
  return value_or_null(member(member(&identified, "d"), "negotiatedRpcVersion"));
}

std::string request(std::string_view request_id, std::string_view request_type, json request_data) {
  return compact(message(Op::request, {{"requestType", request_type},
                                       {"requestId", request_id},
                                       {"requestData", std::move(request_data)}}));
}

bool announces_exit(const json& message) {
  return op_of(message) == static_cast<std::uint64_t>(Op::event) &&
         text_or_empty(member(member(&message, "d"), "eventType")) == "ExitStarted";
}

std::optional<RequestResponse> request_response(json message) {
  if (op_of(message) != static_cast<std::uint64_t>(Op::request_response)) return std::nullopt;
  const auto data = message.find("d");
  if (data == message.end() || !data->is_object()) return RequestResponse{};
  std::string request_id = text_or_empty(member(&*data, "requestId"));
  const json* status = member(&*data, "requestStatus");
  const bool succeeded = boolean_or_nothing(member(status, "result")).value_or(false);
  const json* code = member(status, "code");
  const std::uint64_t status_code = code != nullptr && code->is_number_unsigned() ? code->get<std::uint64_t>() : 0;
  const auto output_active = boolean_or_nothing(member(member(&*data, "responseData"), "outputActive"));
  const auto response_data = data->find("responseData");
  // Moved, not copied: an answer's data can be a screenshot of tens of MB.
  return RequestResponse{std::move(request_id), response_data == data->end() ? json{} : std::move(*response_data),
                         succeeded, status_code, output_active};
}

}  // namespace vornix::obs_messages
