/*
 * Formats the destination strings that connections and proxies are named by.
 */
#include "proxy/proxy.hpp"

namespace vornix {

std::string host_and_port(std::string_view host, std::string_view port) {
  // Any colon means IPv6: host "::1" with port "8080" gives "[::1]:8080".
  const bool ipv6 = host.find(':') != std::string_view::npos;
  std::string text = ipv6 ? "[" + std::string{host} + "]" : std::string{host};
  return text.append(":").append(port);
}

std::string Proxy::address() const { return host_and_port(host, port); }

}  // namespace vornix
