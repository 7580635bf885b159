#pragma once

#include "vocabulary/result.hpp"

#include <string>
#include <string_view>

namespace vornix {

// The URLs the pages may fetch through the core: any path over HTTPS on the default backend's
// host, and any path on http://localhost:8080. Fixed in the program: a backend URL setting that
// names another host does not widen it.
class PageFetchScope {
 public:
  // `default_backend_url` is the build's default backend URL (ws or wss); only its host counts.
  explicit PageFetchScope(std::string_view default_backend_url);

  // The URL to request (as given, without fragment) when it lies inside the scope; otherwise
  // the refusal for the page. Decided from the text alone, before any traffic.
  Result<std::string> check(std::string_view url) const;

 private:
  std::string backend_host_;  // empty when the default URL names none: then no HTTPS host is allowed
};

}  // namespace vornix
