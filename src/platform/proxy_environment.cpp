#include "platform/platform.hpp"

#include <cstdlib>

namespace vornix::platform {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string{value};
}

std::optional<std::string> lower_case_first(const char* lower, const char* upper) {
  if (auto value = variable(lower)) return value;
  return variable(upper);
}

}  // namespace

ProxyVariables proxy_variables_from_environment() {
  // HTTP_PROXY is left alone: a CGI program finds a request's Proxy header under that name.
  return ProxyVariables{.http_proxy = variable("http_proxy"),
                        .https_proxy = lower_case_first("https_proxy", "HTTPS_PROXY"),
                        .all_proxy = lower_case_first("all_proxy", "ALL_PROXY"),
                        .no_proxy = lower_case_first("no_proxy", "NO_PROXY")};
}

}  // namespace vornix::platform
