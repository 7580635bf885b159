// URLs the pages ask the core to fetch: whatever the scope lets through, libcurl (which carries
// out the fetch) reads as a URL inside the scope — HTTPS on the backend's host, or
// http://localhost:8080 — with no credentials and no fragment.

#include "fuzz_input.hpp"
#include "backend/page_fetch_scope.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace vornix;

constexpr const char* backend_host = "api.vornix.io";

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// A part of the URL as libcurl reads it; nothing when the URL has no such part.
std::optional<std::string> part_of(const CurlUrl& url, CURLUPart part, unsigned int flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url.get(), part, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string value{text};
  curl_free(text);
  return value;
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void check_inside_scope(const std::string& allowed) {
  CurlUrl url{curl_url()};
  fuzz::require(curl_url_set(url.get(), CURLUPART_URL, allowed.c_str(), 0) == CURLUE_OK,
                "an allowed URL is one libcurl reads");
  const auto scheme = part_of(url, CURLUPART_SCHEME);
  const auto host = part_of(url, CURLUPART_HOST, CURLU_URLDECODE);
  const auto port = part_of(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  fuzz::require(scheme && host && port, "an allowed URL names scheme, host and port");
  const bool backend = *scheme == "https" && lower(*host) == backend_host && *port == "443";
  const bool local = *scheme == "http" && lower(*host) == "localhost" && *port == "8080";
  fuzz::require(backend || local, "libcurl fetches inside the scope");
  fuzz::require(!part_of(url, CURLUPART_USER) && !part_of(url, CURLUPART_PASSWORD), "no credentials");
  fuzz::require(!part_of(url, CURLUPART_FRAGMENT), "no fragment");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const PageFetchScope scope{std::string{"wss://"} + backend_host};
  const auto allowed = scope.check(fuzz::text_of(data, size));
  if (!allowed) return 0;
  check_inside_scope(*allowed);
  const auto again = scope.check(*allowed);
  fuzz::require(again && *again == *allowed, "an allowed URL is allowed again as it is");
  return 0;
}
