#include "backend/page_fetch_scope.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace vornix {

namespace {

std::string host_of(std::string_view url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return {};
  boost::urls::url normal{*parsed};
  normal.normalize();
  return normal.host();
}

}  // namespace

PageFetchScope::PageFetchScope(std::string_view default_backend_url)
    : backend_host_{host_of(default_backend_url)} {}

Result<std::string> PageFetchScope::check(std::string_view url) const {
  const auto refused = [url] {
    return failure<std::string>("fetch refused: '" + std::string{url} +
                                "' is outside the URLs the pages may fetch");
  };
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return refused();
  // Boost.URL 1.81 ends the authority at the first character a port cannot hold, where the HTTP
  // client reads on to the next "/": "https://host:443:8443/x" would pass as host:443. After an
  // authority the path is empty or begins with "/".
  const auto path = parsed->encoded_path();
  if (!path.empty() && !path.starts_with('/')) return refused();
  // Decided on the normal form (case, escapes in the host), requested as given: normalising
  // would also decode escapes in the query that the server must see.
  boost::urls::url normal{*parsed};
  normal.normalize();
  // Credentials in the authority would put another host's name in front of the allowed one.
  if (normal.has_userinfo()) return refused();

  const std::string scheme{normal.scheme()};
  const std::string host = normal.host();
  const std::string port{normal.port()};
  const bool backend_https = scheme == "https" && !backend_host_.empty() && host == backend_host_ &&
                             (port.empty() || port == "443");
  const bool local_development = scheme == "http" && host == "localhost" && port == "8080";
  if (!backend_https && !local_development) return refused();

  boost::urls::url requested{*parsed};
  requested.remove_fragment();
  return success(std::string{requested.buffer()});
}

}  // namespace vornix
