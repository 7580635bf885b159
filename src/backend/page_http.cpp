/*
 * Turns a page's JSON fetch into an HttpRequest, runs it on the shared HttpClient and turns the
 * response back into JSON for the page. page_fetch_request checks method, url, headers and body in
 * that order and returns the first error, so the scope check runs only on a well-formed request.
 * fetch answers a refusal at once; otherwise it spawns exchange on the runtime, which awaits the
 * client.
 */
#include "backend/page_http.hpp"

#include <boost/asio/co_spawn.hpp>
#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

namespace vornix {

namespace {

using nlohmann::json;

Result<std::vector<HttpHeader>> headers_from(const json& request) {
  std::vector<HttpHeader> headers;
  const auto list = request.find("headers");
  if (list == request.end()) return success(std::move(headers));
  if (!list->is_array()) return failure<std::vector<HttpHeader>>("fetch: 'headers' must be a list of [name, value]");
  for (const auto& pair : *list) {
    // Each entry must be exactly two strings; one bad pair fails the whole list instead of being
    // skipped.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return failure<std::vector<HttpHeader>>("fetch: 'headers' must be a list of [name, value]");
    }
    headers.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
  }
  return success(std::move(headers));
}

Result<std::optional<std::string>> body_from(const json& request) {
  const auto body = request.find("body");
  // A missing key and null both mean no body, which the client sends empty and without
  // Content-Type.
  if (body == request.end() || body->is_null()) return success(std::optional<std::string>{});
  if (!body->is_string()) return failure<std::optional<std::string>>("fetch: 'body' must be text or null");
  return success(std::optional<std::string>{body->get<std::string>()});
}

Result<std::string> required_text(const json& request, const char* key) {
  const auto value = request.find(key);
  if (value == request.end() || !value->is_string()) {
    return failure<std::string>(std::string{"fetch: '"} + key + "' must be text");
  }
  return success(value->get<std::string>());
}

}  // namespace

Result<HttpRequest> page_fetch_request(const json& request, const PageFetchScope& scope) {
  if (!request.is_object()) return failure<HttpRequest>("fetch: invalid request");
  auto method = required_text(request, "method");
  if (!method) return failure<HttpRequest>(method.error());
  const auto url = required_text(request, "url");
  if (!url) return failure<HttpRequest>(url.error());
  auto headers = headers_from(request);
  if (!headers) return failure<HttpRequest>(headers.error());
  auto body = body_from(request);
  if (!body) return failure<HttpRequest>(body.error());
  // The URL requested is the one the scope returns, as the page gave it but without its fragment.
  auto allowed_url = scope.check(*url);
  if (!allowed_url) return failure<HttpRequest>(allowed_url.error());

  HttpRequest http_request;
  http_request.url = std::move(*allowed_url);
  http_request.method = std::move(*method);
  http_request.headers = std::move(*headers);
  http_request.body = std::move(*body);
  // The page receives any redirect itself, so the core never requests a Location outside the
  // scope.
  http_request.follow_redirects = false;
  return success(std::move(http_request));
}

nlohmann::ordered_json page_fetch_response(const HttpResponse& response) {
  auto headers = nlohmann::ordered_json::array();
  // Headers keep the order received, and ordered_json keeps the keys as status, headers, body.
  for (const auto& header : response.headers) headers.push_back({header.name, header.value});
  return {{"status", response.status}, {"headers", std::move(headers)}, {"body", response.body}};
}

PageHttp::PageHttp(HttpClient& http, boost::asio::any_io_executor runtime, PageFetchScope scope)
    : http_{http}, runtime_{std::move(runtime)}, scope_{std::move(scope)} {}

void PageHttp::fetch(const json& page_request, ReplyHandler on_reply) {
  auto request = page_fetch_request(page_request, scope_);
  if (!request) {
    on_reply(failure<nlohmann::ordered_json>(request.error()));
    return;
  }
  boost::asio::co_spawn(
      runtime_, exchange(std::move(*request)),
      [on_reply = std::move(on_reply)](std::exception_ptr error, Result<nlohmann::ordered_json> answer) {
        // An exception escaping the coroutine becomes a generic failure, so on_reply still runs
        // once for each spawned fetch.
        on_reply(error ? failure<nlohmann::ordered_json>("fetch: internal error") : std::move(answer));
      });
}

boost::asio::awaitable<Result<nlohmann::ordered_json>> PageHttp::exchange(HttpRequest request) {
  const auto response = co_await http_.send(std::move(request));
  // Only a transport error fails; any HTTP status, 404 or 500 included, reaches the page as a
  // success.
  if (!response) co_return failure<nlohmann::ordered_json>(response.error());
  co_return success(page_fetch_response(*response));
}

}  // namespace vornix
