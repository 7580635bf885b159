#pragma once

#include "vocabulary/result.hpp"
#include "backend/http_client.hpp"
#include "backend/http_exchange.hpp"
#include "backend/page_fetch_scope.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace vornix {

// A page's fetch as the bridge carries it:
//   {"method": "GET", "url": "...", "headers": [["name", "value"], ...], "body": "..." or null}
// "headers" and "body" may be left out. Fails with the text the page's fetch rejects with.
// Redirects are not followed: the page gets the redirect itself, so that no exchange ever leaves
// the scope.
Result<HttpRequest> page_fetch_request(const nlohmann::json& request, const PageFetchScope& scope);

// The answer for the page: {"status": 200, "headers": [["name", "value"], ...], "body": "..."}.
nlohmann::ordered_json page_fetch_response(const HttpResponse& response);

// The page HTTP plug-in: the pages' requests to the backend, carried out by the core inside the
// fixed scope. A request outside it is refused before any traffic.
class PageHttp {
 public:
  // Called once per fetch, on a runtime thread (or at once on the calling thread for a refused
  // request): the response, or the rejection.
  using ReplyHandler = std::function<void(Result<nlohmann::ordered_json>)>;

  // `http` and the runtime must outlive the plug-in's exchanges.
  PageHttp(HttpClient& http, boost::asio::any_io_executor runtime, PageFetchScope scope);

  void fetch(const nlohmann::json& request, ReplyHandler on_reply);

 private:
  boost::asio::awaitable<Result<nlohmann::ordered_json>> exchange(HttpRequest request);

  HttpClient& http_;
  boost::asio::any_io_executor runtime_;
  PageFetchScope scope_;
};

}  // namespace vornix
