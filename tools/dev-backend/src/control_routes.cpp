#include "control_routes.hpp"

#include "duration_text.hpp"
#include "json_text.hpp"

#include <utility>

namespace vornix::dev_backend {

namespace {

// The request's "requestData" as it goes to the agent: null when absent, else an object.
Result<nlohmann::json> request_data_of(const nlohmann::json& body) {
  const auto data = body.find("requestData");
  if (data == body.end() || data->is_null()) return success(nlohmann::json{});
  if (!data->is_object()) return failure<nlohmann::json>("requestData must be a JSON object");
  return success(*data);
}

}  // namespace

void ControlRoutes::obs_request(const RouteCall& call, ApiResponder respond) {
  const auto body = call.object_body();
  if (!body) return respond(message_answer(http_status::bad_request, body.error()));
  const auto user = named_account(string_member(*body, "email"), string_member(*body, "user"));
  if (!user) return respond(user.error());
  const auto request_type = string_member(*body, "requestType");
  if (!request_type || request_type->empty()) {
    return respond(
        message_answer(http_status::bad_request, "requestType must be a non-empty string"));
  }
  const auto request_data = request_data_of(*body);
  if (!request_data) return respond(message_answer(http_status::bad_request, request_data.error()));

  const std::string limit = duration_text(answer_limit_);
  const auto sent = hub_.send_obs_request(
      **user, *request_type, *request_data,
      [respond, limit](std::optional<nlohmann::json> query_response) {
        if (query_response) return respond(ApiAnswer{http_status::ok, std::move(*query_response)});
        respond(message_answer(http_status::gateway_timeout,
                               "The agent sent no query_response within " + limit));
      });
  if (!sent) respond(message_answer(http_status::conflict, sent.error()));
}

ApiAnswer ControlRoutes::agent_status(const RouteCall& call) {
  const auto user =
      named_account(call.target.query_value("email"), call.target.query_value("user"));
  if (!user) return user.error();
  const AgentReport report = hub_.report(**user);
  return {http_status::ok,
          {{"email", (*user)->email},
           {"username", (*user)->username},
           {"agent_connected", report.connected},
           {"agent_version", report.connected ? nlohmann::json(report.agent_version) : nullptr},
           {"agent_status", report.last_status ? nlohmann::json(*report.last_status) : nullptr}}};
}

ControlRoutes::AccountLookup ControlRoutes::named_account(
    const std::optional<std::string>& email, const std::optional<std::string>& user) const {
  const Account* account = nullptr;
  if (email) {
    account = accounts_.find_by_email(*email);
  } else if (user) {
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
