#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornix {

// The opening request of the relay connection, before it meets the network.
struct RelayRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The stored backend URL without its trailing slashes, followed by the relay path; the scheme
// stays as stored. Headers: "Authorization" (always), "api-key" (when there is a key),
// "x-agent-version". A header whose value could not travel as an HTTP header value (a line break
// in a token, say) is left out rather than sent mangled.
RelayRequest relay_request(std::string_view base_url, std::string_view access_token,
                           std::string_view api_key);

}  // namespace vornix
