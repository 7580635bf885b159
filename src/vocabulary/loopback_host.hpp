#pragma once

#include <string_view>

namespace vornix {

// Whether a host name or address (an IPv6 one with or without brackets) names this machine by its
// loopback: localhost, 127.0.0.0/8 or ::1.
bool is_loopback_host(std::string_view host);

}  // namespace vornix
