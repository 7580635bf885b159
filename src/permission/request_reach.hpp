#pragma once

#include "permission/permission_level.hpp"

#include <optional>
#include <span>
#include <string_view>

namespace vornix {

struct KnownRequest {
  std::string_view type;
  RequestReach reach;
};

// Every request type of OBS's WebSocket protocol (version 5) with its reach, sorted by type: the
// one table the permission levels are read from.
std::span<const KnownRequest> known_requests();

// The table's entry for a request type, whose name lives as long as the program.
std::optional<KnownRequest> known_request(std::string_view request_type);

// The reach of a request type; nothing for a type the table does not know.
std::optional<RequestReach> request_reach(std::string_view request_type);

}  // namespace vornix
