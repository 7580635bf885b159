#pragma once

#include <cstdint>
#include <string>

namespace vornix {

// The backend refused this agent: 401 or 403 for the upgrade, or it closed the connection with
// one of its refusal codes.
struct RelayRefusal {
  std::uint16_t code = 0;
  std::string reason;  // "unauthorized", "auth_failed", "version_too_old", "version_blocked"

  // The backend no longer takes the access token; a renewed session may bring one it takes.
  bool refuses_the_token() const { return code == 401 || code == 1008; }

  friend bool operator==(const RelayRefusal&, const RelayRefusal&) = default;
};

}  // namespace vornix
