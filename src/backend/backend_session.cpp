#include "backend/backend_session.hpp"

#include "json/json_shape.hpp"
#include "diagnostics/line_text.hpp"
#include "backend/http_base_url.hpp"
#include "vocabulary/http_status_text.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <utility>

namespace vornix {

namespace {

using nlohmann::json;

// A JSON POST. The body is compact with its keys in byte order, as nlohmann::json keeps them.
// Fails when a value is not UTF-8 text, which JSON cannot carry.
Result<HttpRequest> json_post(std::string url, const json& body) {
  HttpRequest request;
  request.url = std::move(url);
  request.headers = {{"Content-Type", "application/json"}};
  try {
    request.body = body.dump();
  } catch (const json::type_error&) {
    return failure<HttpRequest>("error encoding request body: text is not valid UTF-8");
  }
  return success(std::move(request));
}

// Parsed whatever the status, so that an error page that is not JSON reads as what it is. The
// text names the position only: a body may hold a token, which must not end up in a message.
Result<json> decode_body(const std::string& body) {
  const auto fault = find_json_fault(body, JsonKeys::may_repeat);
  if (!fault) return success(json::parse(body, nullptr, false));
  switch (fault->kind) {
    case JsonFault::Kind::number_out_of_range:
      return failure<json>("error decoding response body: a number out of range");
    case JsonFault::Kind::too_deep:
      return failure<json>("error decoding response body: nested too deeply");
    case JsonFault::Kind::malformed:
    case JsonFault::Kind::repeated_key:
      break;
  }
  return failure<json>("error decoding response body: not valid JSON (at byte " + std::to_string(fault->byte) + ")");
}

// The member of that name when `value` is an object that has one.
const json* member(const json& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(name);
  return found != value.end() ? &*found : nullptr;
}

// The member of that name when `value` is an object and the member a string.
const std::string* string_member(const json& value, std::string_view name) {
  const json* found = member(value, name);
  return found != nullptr ? found->get_ptr<const std::string*>() : nullptr;
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// A refusal's own "message", used as it stands even when empty, or the call's general text.
std::string refusal_text(const json& body, std::string_view general) {
  const std::string* message = string_member(body, "message");
  return message != nullptr ? *message : std::string{general};
}

struct DecodedResponse {
  long status = 0;
  json body;
};

// The status and decoded body of a JSON POST that was answered, or why there is none.
// Parameters by value: a coroutine outlives the expression that called it.
boost::asio::awaitable<Result<DecodedResponse>> post_json(HttpClient& http, std::string url,
                                                          json body) {
  auto request = json_post(std::move(url), body);
  if (!request) co_return failure<DecodedResponse>(request.error());
  auto response = co_await http.post(std::move(*request));
  if (!response) co_return failure<DecodedResponse>(response.error());
  auto decoded = decode_body(response->body);
  if (!decoded) co_return failure<DecodedResponse>(decoded.error());
  co_return success(DecodedResponse{response->status, std::move(*decoded)});
}

// Why a sign-out did not reach the backend or was not taken there, or nothing when it was.
std::optional<std::string> revocation_problem(const Result<HttpResponse>& response) {
  if (!response) return response.error();
  if (!is_success(response->status)) return "the backend answered " + http_status_text(response->status);
  return std::nullopt;
}

}  // namespace

BackendSession::BackendSession(HttpClient& http, DiagnosticSink& diagnostics)
    : http_{http}, diagnostics_{diagnostics} {}

boost::asio::awaitable<Result<TokenPair>> BackendSession::login(std::string stored_url,
                                                                std::string email,
                                                                std::string password) {
  std::string url = http_base_url(stored_url) + "/user/auth/login";
  diagnostics_.progress("[IPC] login attempt { email: " + escaped_for_line(email) + ", url: " + url + " }");
  json body{{"email", std::move(email)}, {"password", std::move(password)}};
  const auto answer = co_await post_json(http_, std::move(url), std::move(body));
  if (!answer) co_return failure<TokenPair>(answer.error());
  const auto& [status, response] = *answer;

  const std::string* access_token = string_member(response, "access_token");
  diagnostics_.progress("[IPC] login response { status: " + http_status_text(status) +
                        ", hasToken: " + (access_token != nullptr ? "true" : "false") + " }");
  if (!is_success(status)) co_return failure<TokenPair>(refusal_text(response, "Login failed"));
  if (access_token == nullptr) co_return failure<TokenPair>("No access token in response");
  const std::string* refresh_token = string_member(response, "refresh_token");
  co_return success(TokenPair{*access_token, refresh_token != nullptr ? *refresh_token : ""});
}

boost::asio::awaitable<Result<TokenPair>> BackendSession::refresh(std::string stored_url,
                                                                  std::string refresh_token) {
  std::string url = http_base_url(stored_url) + "/user/auth/refresh";
  json body{{"refresh_token", std::move(refresh_token)}};
  const auto answer = co_await post_json(http_, std::move(url), std::move(body));
  if (!answer) co_return failure<TokenPair>(answer.error());
  const auto& [status, response] = *answer;

  if (!is_success(status)) {
    co_return failure<TokenPair>(refusal_text(response, "Session refresh failed"));
  }
  // Unlike login's, the refresh tokens sit inside "data".
  const json* data = member(response, "data");
  const std::string* access_token = data != nullptr ? string_member(*data, "access_token") : nullptr;
  if (access_token == nullptr) co_return failure<TokenPair>("No access token in refresh response");
  const std::string* new_refresh_token = string_member(*data, "refresh_token");
  if (new_refresh_token == nullptr) {
    co_return failure<TokenPair>("No refresh token in refresh response");
  }
  co_return success(TokenPair{*access_token, *new_refresh_token});
}

boost::asio::awaitable<Result<void>> BackendSession::logout(std::string stored_url,
                                                            std::string access_token) {
  HttpRequest request;
  request.url = http_base_url(stored_url) + "/user/auth/logout";
  request.headers = {{"Authorization", "Bearer " + std::move(access_token)}};
  request.response_body = ResponseBody::drop;
  const auto response = co_await http_.post(std::move(request));
  const auto problem = revocation_problem(response);
  if (!problem) co_return Result<void>{};
  diagnostics_.failure("[IPC] logout: failed to revoke session on the backend: " + *problem);
  co_return failure<void>(*problem);
}

}  // namespace vornix
