#pragma once

#include "forwarding/obs_command.hpp"
#include "link/link_lifecycle.hpp"
#include "link/websocket_connection.hpp"
#include "obs_client/obs_attempt_failure.hpp"

#include <nlohmann/json.hpp>

namespace vornix {

// What the OBS link plugs into the shared lifecycle: what it connects to, what OBS's greeting
// tells, and how its setbacks count. Only a refused password stops it: the same password would
// only be refused again, and OBS's log would fill.
struct ObsLinkProtocol {
  using Target = obs_command::Connect;
  using Greeting = nlohmann::json;  // the rpcVersion OBS negotiated; null when it named none
  using AttemptFailure = ObsAttemptFailure;
  struct Notice {};  // OBS's setbacks are the OBS link's own business

  static Setback<Notice> judge(const ObsAttemptFailure& failure);
  static Setback<Notice> judge(const ReadEnd& end);
};

}  // namespace vornix
