/*
 * Serves the control endpoints. Each handler reads the JSON body or the query, resolves the user
 * through named_account, checks its own fields and then calls RelayHub. Bad input becomes 400, an
 * unknown user 404 and a hub refusal 409, each as a message answer. obs_request alone answers
 * later, from the hub's callback, with the agent's response or 504.
 */
#include "control_routes.hpp"

#include "duration_text.hpp"
#include "json_text.hpp"

#include <cstdint>
#include <string_view>
#include <utility>

namespace vornix::dev_backend {

namespace {

// The request's "requestData" as it goes to the agent: null when absent, else an object.
Result<nlohmann::json> request_data_of(const nlohmann::json& body) {
  const auto data = body.find("requestData");
  // An absent member and an explicit null both become a null JSON value.
  if (data == body.end() || data->is_null()) return success(nlohmann::json{});
  if (!data->is_object()) return failure<nlohmann::json>("requestData must be a JSON object");
  return success(*data);
}

// The member as an unsigned integer, or nothing when it is absent or of another type.
std::optional<std::uint64_t> unsigned_member(const nlohmann::json& object, const char* name) {
  const auto member = object.find(name);
  // Negative and fractional numbers are not unsigned here, so they count as absent and get the
  // same 400 as a missing member.
  if (member == object.end() || !member->is_number_unsigned()) return std::nullopt;
  return member->get<std::uint64_t>();
}

// The codes a Close frame may carry; 1006, which no frame carries, stands for a dropped
// connection.
bool closes_the_relay(std::uint64_t code) {
  // For example 1004, 1005 and 2000 are refused, while 1006 and 4001 are accepted.
  return (code >= 1000 && code <= 1003) || (code >= 1006 && code <= 1014) ||
         (code >= 3000 && code <= 4999);
}

constexpr std::string_view padding_head = R"({"data":")";
constexpr std::string_view padding_tail = R"(","type":"padding"})";
// The length with empty data, 9 bytes of head plus 19 of tail, so 28. A request for 30 bytes gets
// two 'x' characters.
constexpr std::uint64_t padding_min = padding_head.size() + padding_tail.size();
// Past every limit of the agent, and still a size the backend holds without strain.
constexpr std::uint64_t padding_max = 64 * 1024 * 1024;

// {"data":"xxx…","type":"padding"}, exactly `bytes` long.
std::string padding_message(std::uint64_t bytes) {
  std::string text{padding_head};
  // Requires bytes >= padding_min; send_raw checks this before calling.
  text.append(bytes - padding_min, 'x');
  text.append(padding_tail);
  return text;
}

// An answer without data says why when the agent's last status can tell: the agent answers at
// once, without data, a request it cannot bring to OBS.
nlohmann::json with_reason(nlohmann::json query_response, const AgentReport& report) {
  const auto data = query_response.find("responseData");
  // Returned unchanged when it is not an object or already carries non-null responseData.
  if (!query_response.is_object() || (data != query_response.end() && !data->is_null())) return query_response;
  // Only a last status of exactly "disconnected" gives the OBS reason; any other status, or none,
  // gives the general one.
  query_response["why"] = report.last_status == "disconnected"
                              ? "OBS is not connected to the agent"
                              : "the agent answered without data: OBS failed or refused the request, or the agent "
                                "could not pass it on";
  return query_response;
}

}  // namespace

void ControlRoutes::obs_request(const RouteCall& call, ApiResponder respond) {
  const auto body = call.object_body();
  if (!body) return respond(message_answer(http_status::bad_request, body.error()));
  const auto user = named_account(*body);
  if (!user) return respond(user.error());
  const auto request_type = string_member(*body, "requestType");
  if (!request_type || request_type->empty()) {
    return respond(
        message_answer(http_status::bad_request, "requestType must be a non-empty string"));
  }
  const auto request_data = request_data_of(*body);
  if (!request_data) return respond(message_answer(http_status::bad_request, request_data.error()));

  // Formatted now and captured by value, because the callback may run after this call has
  // returned.
  const std::string limit = duration_text(answer_limit_);
  const Account& account = **user;
  const auto sent = hub_.send_obs_request(
      account, *request_type, *request_data,
      [respond, limit, this, &account](std::optional<nlohmann::json> query_response) {
        if (query_response) {
          // The report is read when the answer arrives, so the reason reflects the agent's latest
          // status.
          return respond(ApiAnswer{http_status::ok, with_reason(std::move(*query_response), hub_.report(account))});
        }
        respond(message_answer(http_status::gateway_timeout,
                               "The agent sent no query_response within " + limit));
      });
  // When the hub cannot send, the hub's own message goes back with 409.
  if (!sent) respond(message_answer(http_status::conflict, sent.error()));
}

ApiAnswer ControlRoutes::agent_status(const RouteCall& call) {
  // Uses query parameters rather than a body, since this route is a GET.
  const auto user =
      named_account(call.target.query_value("email"), call.target.query_value("user"));
  if (!user) return user.error();
  const AgentReport report = hub_.report(**user);
  // agent_version is null whenever no agent is connected, and agent_status is null until one has
  // reported.
  return {http_status::ok,
          {{"email", (*user)->email},
           {"username", (*user)->username},
           {"agent_connected", report.connected},
           {"agent_version", report.connected ? nlohmann::json(report.agent_version) : nullptr},
           {"agent_status", report.last_status ? nlohmann::json(*report.last_status) : nullptr}}};
}

ApiAnswer ControlRoutes::close_relay(const RouteCall& call) {
  const auto body = call.object_body();
  if (!body) return message_answer(http_status::bad_request, body.error());
  const auto user = named_account(*body);
  if (!user) return user.error();
  const auto code = unsigned_member(*body, "code");
  if (!code || !closes_the_relay(*code)) {
    return message_answer(http_status::bad_request,
                          "code must be a close code (1000-1003, 1007-1014, 3000-4999) or 1006");
  }
  // The narrowing cast is lossless, since closes_the_relay keeps codes at or below 4999.
  const auto ended = hub_.end_connection(
      **user, {static_cast<std::uint16_t>(*code), "closed through the control API"});
  if (!ended) return message_answer(http_status::conflict, ended.error());
  return {http_status::ok, {{"closed", *code}}};
}

ApiAnswer ControlRoutes::send_raw(const RouteCall& call) {
  const auto body = call.object_body();
  if (!body) return message_answer(http_status::bad_request, body.error());
  const auto user = named_account(*body);
  if (!user) return user.error();
  const auto bytes = unsigned_member(*body, "bytes");
  // The lower bound is the size of a padding message with empty data, so every accepted size can
  // be built exactly.
  if (!bytes || *bytes < padding_min || *bytes > padding_max) {
    return message_answer(http_status::bad_request,
                          "bytes must be an integer from " + std::to_string(padding_min) + " to " +
                              std::to_string(padding_max));
  }
  const auto sent = hub_.send_text(**user, padding_message(*bytes));
  if (!sent) return message_answer(http_status::conflict, sent.error());
  return {http_status::ok, {{"sent", *bytes}}};
}

ControlRoutes::AccountLookup ControlRoutes::named_account(const nlohmann::json& body) const {
  // Reads both names from a JSON body; a member that is present but not a string counts as absent.
  return named_account(string_member(body, "email"), string_member(body, "user"));
}

ControlRoutes::AccountLookup ControlRoutes::named_account(
    const std::optional<std::string>& email, const std::optional<std::string>& user) const {
  const Account* account = nullptr;
  // "email" wins when both are given, and "user" is then ignored.
  if (email) {
    account = accounts_.find_by_email(*email);
  } else if (user) {
    // A uuid match is tried before a user name match.
    account = accounts_.find_by_id(*user);
    if (account == nullptr) account = accounts_.find_by_username(*user);
  } else {
    return {boost::system::in_place_error,
            message_answer(http_status::bad_request,
                           "Name the user with \"email\" (an e-mail address) or \"user\" (a user "
                           "name or uuid)")};
  }
  if (account == nullptr) {
    return {boost::system::in_place_error,
            message_answer(http_status::not_found, "No such user: " + (email ? *email : *user))};
  }
  return {boost::system::in_place_value, account};
}

}  // namespace vornix::dev_backend
