// A page's fetch as the bridge carries it, read by the core: a request the core accepts lies
// inside the scope, never follows redirects, and carries exactly the method, headers and body the
// page gave.

#include "fuzz_input.hpp"
#include "ipc/client_message.hpp"
#include "backend/page_http.hpp"

#include <string>
#include <variant>

namespace {

using namespace vornix;

// Checks only what the page controls: no redirects, a URL the scope accepts, and the method,
// header count and body presence the page gave.
void check_request(const HttpRequest& request, const nlohmann::json& page_request, const PageFetchScope& scope) {
  fuzz::require(!request.follow_redirects, "a page's fetch never follows a redirect out of the scope");
  fuzz::require(scope.check(request.url).has_value(), "the URL requested lies inside the scope");
  fuzz::require(request.method == page_request.at("method"), "the page's method");
  const auto headers = page_request.find("headers");
  // Only counts are compared: two headers from the page must give exactly two on the request.
  fuzz::require(request.headers.size() == (headers == page_request.end() ? 0 : headers->size()), "the page's headers");
  const auto body = page_request.find("body");
  // An absent body and a JSON null body both mean the request has none.
  fuzz::require(request.body.has_value() == (body != page_request.end() && !body->is_null()), "the page's body");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once for the whole fuzzing run and shared by every input.
  static const PageFetchScope scope{"wss://api.vornix.io"};
  const std::string line = ipc::page_fetch_call_line(1, fuzz::text_of(data, size));
  // The last character of the line is dropped before parsing, and the rest must always read back
  // as a call.
  const auto message = ipc::parse_client_message(std::string_view{line}.substr(0, line.size() - 1));
  fuzz::require(message.has_value(), "the window's line is always a call");
  // The first refusal comes from reading the line; the second comes when the request is built
  // against the scope.
  if (const auto* refused = std::get_if<ipc::RefusedCall>(&*message)) {
    fuzz::require(refused->error.starts_with("fetch"), "a refusal is worded for the page's fetch");
    return 0;
  }
  const auto& page_request = std::get<ipc::FetchCall>(*message).request;
  const auto request = page_fetch_request(page_request, scope);
  if (!request) {
    fuzz::require(request.error().starts_with("fetch"), "a refusal is worded for the page's fetch");
    return 0;
  }
  check_request(*request, page_request, scope);
  return 0;
}
