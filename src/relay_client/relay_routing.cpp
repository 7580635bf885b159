/*
 * Decides what the relay link does with one backend message. It combines relay_messages::route
 * with the permission check refusal_at and only builds values; the caller sends the pong, emits
 * the event or queues the request.
 */
#include "relay_client/relay_routing.hpp"

#include "diagnostics/line_text.hpp"
#include "permission/request_oversight.hpp"
#include "relay_client/relay_messages.hpp"

#include <utility>

namespace vornix::relay_routing {

namespace {

// refusal_at gives a line only when the level keeps the request from OBS.
Route request_route(ObsRequest request, PermissionLevel level, bool obs_stuck) {
  if (auto line = refusal_at(level, request)) {
    std::optional<std::string> answer;
    // Only a request with a correlation id gets an answer, a query_response whose responseData is
    // null.
    if (request.correlation_id) {
      answer = relay_messages::query_response(ObsResponse{*request.correlation_id, nullptr});
    }
    return Refuse{std::move(request), std::move(*line), std::move(answer)};
  }
  // The line is built before the braces because request is moved into Forward. obs_stuck is turned
  // into wait_for_room, so a stuck OBS makes a full queue drop the request at once.
  std::string line = relay_messages::forwarding_line(request);
  return Forward{std::move(request), std::move(line), !obs_stuck};
}

}  // namespace

Route route(std::string_view text, PermissionLevel level, bool obs_stuck) {
  auto message = relay_messages::route(text);
  if (std::holds_alternative<relay_messages::Ping>(message)) return AnswerPing{relay_messages::pong()};
  // The version string comes from the backend and is escaped for the line. The payload keeps it
  // unescaped.
  if (const auto* announcement = std::get_if<relay_messages::VersionAvailable>(&message)) {
    return AnnounceVersion{"[Relay] newer version available: " + escaped_for_line(announcement->latest_version),
                           relay_messages::version_available_payload(*announcement)};
  }
  if (auto* for_obs = std::get_if<relay_messages::ForObs>(&message)) {
    return request_route(std::move(for_obs->request), level, obs_stuck);
  }
  return Ignore{};
}

}  // namespace vornix::relay_routing
