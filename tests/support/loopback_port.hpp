#pragma once

#include <cstdint>

namespace vornix::testing {

// A loopback TCP port that was free a moment ago, for a program that must be told its port
// before it listens.
std::uint16_t free_loopback_port();

// Whether something listens on 127.0.0.1:<port> (from /proc/net/tcp, without connecting, so that
// the listener sees no connection).
bool listening_on_loopback(std::uint16_t port);

}  // namespace vornix::testing
