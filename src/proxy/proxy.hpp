#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vornix {

// "HOST:PORT", an IPv6 address in brackets: a connection's destination as lines and HTTP name it.
std::string host_and_port(std::string_view host, std::string_view port);

// The user and password of a proxy URL, percent-decoded: secrets, never written to a line.
struct ProxyCredentials {
  std::string user;
  std::string password;
};

// A proxy a connection goes through.
struct Proxy {
  std::string scheme;  // "http" for an HTTP proxy, else what the URL named ("socks5", "https"…)
  std::string host;    // an IPv6 address without its brackets
  std::string port;
  std::optional<ProxyCredentials> credentials = {};

  // "HOST:PORT", as lines and the pages name the proxy.
  std::string address() const;
};

}  // namespace vornix
