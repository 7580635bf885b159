/*
 * Builds and reads the JSON text of the bench's messages with nlohmann::json. Builders assemble an
 * object and dump it to text. Readers parse without exceptions and reach into members through
 * member, which yields null for anything missing or not an object. A malformed or unexpected
 * message therefore gives false or no value rather than an error.
 */
#include "bench_messages.hpp"

#include <nlohmann/json.hpp>

namespace vornix::bench {

namespace {

using nlohmann::json;

constexpr int hello_op = 0;
constexpr int identify_op = 1;
constexpr int identified_op = 2;
constexpr int request_op = 6;
constexpr int request_response_op = 7;

json message(int op, json data) { return {{"op", op}, {"d", std::move(data)}}; }

// The third argument, false, makes bad text give a discarded value instead of throwing. That value
// is not an object, so member answers null for it.
json parsed(std::string_view text) { return json::parse(text, nullptr, false); }

// The member of an object, or null; never throws, whatever arrived.
json member(const json& value, const char* name) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(name);
  return found == value.end() ? json{} : *found;
}

std::optional<std::string> text_member(const json& value, const char* name) {
  const json found = member(value, name);
  if (!found.is_string()) return std::nullopt;
  return found.get<std::string>();
}

// Comparing a json value with an int is false for null, a string or a missing op.
bool has_op(std::string_view text, int op) { return member(parsed(text), "op") == op; }

json request_data() { return {{"benchRequest", true}}; }

}  // namespace

std::string obs_hello() {
  return message(hello_op, {{"obsWebSocketVersion", "5.1.0"}, {"rpcVersion", 1}}).dump();
}

std::string obs_identified() { return message(identified_op, {{"negotiatedRpcVersion", 1}}).dump(); }

bool is_obs_identify(std::string_view text) { return has_op(text, identify_op); }

std::optional<std::string> obs_response_to(std::string_view text) {
  const json request = parsed(text);
  // Any message other than op 6 gets no answer.
  if (member(request, "op") != request_op) return std::nullopt;
  const json data = member(request, "d");
  // requestType and requestId are echoed as they came, or null if the request lacked them, so the
  // client can match each answer to its request.
  return message(request_response_op,
                 {{"requestType", member(data, "requestType")},
                  {"requestId", member(data, "requestId")},
                  {"requestStatus", {{"result", true}, {"code", 100}}},
                  {"responseData",
                   {{"obsVersion", "29.0.2"}, {"obsWebSocketVersion", "5.1.0"}, {"rpcVersion", 1}}}})
      .dump();
}

std::string obs_identify() { return message(identify_op, {{"rpcVersion", 1}}).dump(); }

bool is_obs_identified(std::string_view text) { return has_op(text, identified_op); }

std::string obs_request(std::string_view request_id) {
  return message(request_op, {{"requestType", "GetVersion"},
                              {"requestId", request_id},
                              {"requestData", request_data()}})
      .dump();
}

// Only op 7 answers are read, and their id must be a string inside "d".
std::optional<std::string> obs_answered_id(std::string_view text) {
  const json answer = parsed(text);
  if (member(answer, "op") != request_response_op) return std::nullopt;
  return text_member(member(answer, "d"), "requestId");
}

std::string relay_request(std::string_view correlation_id) {
  return json{{"requestType", "GetVersion"},
              {"correlationId", correlation_id},
              {"requestData", request_data()}}
      .dump();
}

std::optional<std::string> relay_answered_id(std::string_view text) {
  const json answer = parsed(text);
  // A message of another type, or one without an object responseData, gives no id.
  if (member(answer, "type") != "query_response" || !member(answer, "responseData").is_object()) {
    return std::nullopt;
  }
  return text_member(answer, "correlationId");
}

}  // namespace vornix::bench
