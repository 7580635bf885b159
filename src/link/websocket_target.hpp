#pragma once

#include "proxy/proxy.hpp"

#include <boost/system/result.hpp>

#include <optional>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornix {

// Where a WebSocket connection goes and what its opening request carries.
struct WebSocketTarget {
  bool tls = false;
  std::string host;         // to resolve, and for TLS the name the certificate must carry
  std::string port;
  std::string host_header;  // the Host header's value
  std::string path = "/";
  std::vector<std::pair<std::string, std::string>> headers;  // added to the opening request
  // The HTTP proxy the connection tunnels through (HTTP CONNECT), or none to connect directly.
  std::optional<Proxy> proxy;
};

// Why a URL names no WebSocket server.
struct TargetProblem {
  enum class Kind {
    malformed,           // not a URL, or one without a host
    unsupported_scheme,  // neither ws nor wss
  };
  Kind kind = Kind::malformed;
  std::string description;
};

// A ws or wss URL as a target: the port its scheme implies when it names none, the Host header as
// the URL spells it (with the port when it names one), the path and query as given.
boost::system::result<WebSocketTarget, TargetProblem> websocket_target_of(std::string_view url);

}  // namespace vornix
