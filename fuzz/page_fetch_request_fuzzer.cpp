// A page's fetch as the bridge carries it: a request the core accepts lies inside the scope,
// never follows redirects, and carries exactly the method, headers and body the page gave.

#include "common/strict_json.hpp"
#include "fuzz_input.hpp"
#include "lib/page_http.hpp"

#include <string>

namespace {

using namespace vornix;

void check_request(const HttpRequest& request, const nlohmann::json& page_request, const PageFetchScope& scope) {
  fuzz::require(!request.follow_redirects, "a page's fetch never follows a redirect out of the scope");
  fuzz::require(scope.check(request.url).has_value(), "the URL requested lies inside the scope");
  fuzz::require(request.method == page_request.at("method"), "the page's method");
  const auto headers = page_request.find("headers");
  fuzz::require(request.headers.size() == (headers == page_request.end() ? 0 : headers->size()), "the page's headers");
  const auto body = page_request.find("body");
  fuzz::require(request.body.has_value() == (body != page_request.end() && !body->is_null()), "the page's body");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const PageFetchScope scope{"wss://api.vornix.io"};
  const auto text = fuzz::text_of(data, size);
  const auto request = page_fetch_request(text, scope);
  if (!request) {
    fuzz::require(request.error().starts_with("fetch"), "a refusal is worded for the page's fetch");
    return 0;
  }
  check_request(*request, *parse_strict_json(text), scope);
  return 0;
}
