#include "obs_client/obs_endpoint.hpp"

#include <boost/url/parse.hpp>

#include <string>

namespace vornix {

Result<WebSocketTarget> obs_target(std::string_view host, std::uint16_t port) {
  const std::string text = "ws://" + std::string{host} + ":" + std::to_string(port);
  const auto url = boost::urls::parse_uri(text);
  if (!url) return failure<WebSocketTarget>("invalid URL " + text + ": " + url.error().message());
  if (url->host_address().empty() || url->port() != std::to_string(port)) {
    return failure<WebSocketTarget>("invalid URL " + text + ": no host and port");
  }
  WebSocketTarget target;
  target.host = url->host_address();
  target.port = url->port();
  target.host_header = target.host + ":" + target.port;
  return success(std::move(target));
}

ConnectionLimits obs_connection_limits(std::chrono::steady_clock::duration attempt_limit, WriteDeadline write_deadline) {
  return ConnectionLimits{.open_limit = attempt_limit,
                          .message_max = obs_message_max,
                          .close_limit = std::chrono::seconds{1},
                          .write_deadline = write_deadline,
                          .queued_messages_max = 32,
                          .queued_bytes_max = 1024 * 1024};
}

}  // namespace vornix
