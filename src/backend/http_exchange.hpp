#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vornix {

// Far above any answer the backend gives, low enough that a broken or hostile server cannot fill
// the agent's memory. A longer body fails the exchange.
inline constexpr std::size_t http_response_body_limit = 4 * 1024 * 1024;

struct HttpHeader {
  std::string name;
  std::string value;
};

// What becomes of a response's body. A caller that only needs to know that an answer came drops
// it: the exchange ends once the status and headers are in, however slow or long the body.
enum class ResponseBody { read, drop };

// One exchange, a POST unless told otherwise. Only the headers given here are added to the HTTP
// client's own standard ones (Host, Content-Length, Accept).
struct HttpRequest {
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;  // nothing: an empty body and no Content-Type
  ResponseBody response_body = ResponseBody::read;
  std::string method = "POST";
  // On: redirects within the origin (scheme, host, port) of `url` are followed, and one to another
  // origin fails the exchange, so that no credential in the request reaches another server. Off:
  // a redirect is the response, so that the exchange never leaves the URL it was given.
  bool follow_redirects = true;
};

struct HttpResponse {
  long status = 0;
  std::string body;  // empty when dropped
  std::vector<HttpHeader> headers = {};  // of the final response, in the order received
};

}  // namespace vornix
