#include "vocabulary/loopback_host.hpp"

#include "vocabulary/ascii_case.hpp"
#include "vocabulary/ip_address.hpp"

#include <algorithm>

namespace vornix {

bool is_loopback_host(std::string_view host) {
  if (equals_ignoring_case(host, "localhost")) return true;
  const auto address = ip_address_of(host);
  if (!address) return false;
  if (address->bits == 32) return address->bytes[0] == 127;
  const auto& bytes = address->bytes;
  return std::all_of(bytes.begin(), bytes.end() - 1, [](unsigned char byte) { return byte == 0; }) && bytes.back() == 1;
}

}  // namespace vornix
