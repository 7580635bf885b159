#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vornix {

// An IPv4 or IPv6 address, its bytes in network order.
struct IpAddress {
  std::array<unsigned char, 16> bytes{};  // the first 4 for IPv4
  int bits = 0;                           // 32 for IPv4, 128 for IPv6
};

// The address `text` spells, an IPv6 one with or without brackets; nothing for a host name.
std::optional<IpAddress> ip_address_of(std::string_view text);

}  // namespace vornix
