#pragma once

#include "forwarding/obs_request.hpp"
#include "forwarding/obs_response.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <variant>

namespace vornix::relay_messages {

// What the backend sends over the relay, as far as the agent understands it.
struct Ping {};

struct VersionAvailable {
  std::string latest_version;
  std::string macos_download_link;  // empty when the backend gave none
  std::string windows_download_link;
};

struct ForObs {
  ObsRequest request;
};

// Not JSON, not an object, or nothing the agent handles: dropped without a word.
struct Ignored {};

using Incoming = std::variant<Ping, VersionAvailable, ForObs, Ignored>;

// Routes in this order: a ping, a version announcement, an OBS request (whatever its "type").
Incoming route(std::string_view text);

// What the agent sends: compact JSON with its keys in ascending order.
std::string pong();
std::string query_response(const ObsResponse& response);
std::string agent_status(std::string_view status);

// The "version-available" event's payload.
nlohmann::ordered_json version_available_payload(const VersionAvailable& announcement);

// Lines about requests for OBS. The request type and the correlation id come from the backend,
// so they are shown escaped; the correlation id as Some("...") or None. The line of a refused
// request is RequestOversight's.
std::string forwarding_line(const ObsRequest& request);
std::string dropped_request_line(std::string_view request_type);

}  // namespace vornix::relay_messages
