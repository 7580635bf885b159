#include "vocabulary/loopback_host.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace vornix {

bool is_loopback_host(std::string_view host) {
  const auto lower = [](unsigned char c) { return std::tolower(c); };
  if (std::ranges::equal(host, std::string_view{"localhost"}, {}, lower, lower)) return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string address{host};
  in_addr ipv4{};
  if (::inet_pton(AF_INET, address.c_str(), &ipv4) == 1) return (ntohl(ipv4.s_addr) >> 24) == 127;
  std::array<unsigned char, 16> ipv6{};
  if (::inet_pton(AF_INET6, address.c_str(), ipv6.data()) != 1) return false;
  return std::all_of(ipv6.begin(), ipv6.end() - 1, [](unsigned char byte) { return byte == 0; }) && ipv6.back() == 1;
}

}  // namespace vornix
