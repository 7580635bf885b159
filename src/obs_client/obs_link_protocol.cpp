/*
 * Turns the OBS link's setbacks into the lines reported for them: a connect attempt that failed,
 * or a read that ended.
 */
#include "obs_client/obs_link_protocol.hpp"

#include "obs_client/obs_endpoint.hpp"

#include <string>

namespace vornix {

Setback<ObsLinkProtocol::Notice> ObsLinkProtocol::judge(const ObsAttemptFailure& failure) {
  if (failure.kind == ObsAttemptFailure::Kind::refused_password) {
    // Only this setback is built with the extra true, alongside its message that no attempts
    // follow until the next connect.
    return {"[OBS] connect failed: " + failure.description + "; no more attempts until the next connect", true};
  }
  return {"[OBS] connect failed: " + failure.description};
}

Setback<ObsLinkProtocol::Notice> ObsLinkProtocol::judge(const ReadEnd& end) {
  if (end.kind == ReadEnd::Kind::too_large) {
    // The limit is in bytes and is shown in whole MiB; integer division drops any remainder.
    return {"[OBS] message over " + std::to_string(obs_message_max / (1024 * 1024)) + " MiB dropped; reconnecting"};
  }
  return {"[OBS] connection lost (" + end.description + "); reconnecting"};
}

}  // namespace vornix
