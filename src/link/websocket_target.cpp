/*
 * Turns a URL into a connection target, accepting only ws and wss with a host; anything that does
 * not parse as a URI gets the parser's message.
 */
#include "link/websocket_target.hpp"

#include <boost/url/parse.hpp>

namespace vornix {

boost::system::result<WebSocketTarget, TargetProblem> websocket_target_of(std::string_view url_text) {
  using Kind = TargetProblem::Kind;
  const auto url = boost::urls::parse_uri(url_text);
  if (!url) return TargetProblem{Kind::malformed, "invalid URL: " + url.error().message()};
  if (url->host_address().empty()) return TargetProblem{Kind::malformed, "invalid URL: no host"};
  WebSocketTarget target;
  if (url->scheme() == "wss") {
    target.tls = true;
  } else if (url->scheme() != "ws") {
    return TargetProblem{Kind::unsupported_scheme, "URL scheme not supported: " + std::string{url->scheme()}};
  }
  target.host = url->host_address();
  target.port = url->has_port() ? std::string{url->port()} : (target.tls ? "443" : "80");
  target.host_header = std::string{url->encoded_host()} + (url->has_port() ? ":" + target.port : "");
  // An empty target keeps the default path "/".
  if (!url->encoded_target().empty()) target.path = url->encoded_target();
  return target;
}

}  // namespace vornix
