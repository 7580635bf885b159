#pragma once

#include "forwarding/obs_request.hpp"
#include "permission/permission_level.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vornix::relay_routing {

// What the relay link does with one message from the backend.

// A ping: the pong goes back at once.
struct AnswerPing {
  std::string pong;
};

// A newer agent exists: a line, and the "version-available" event for the pages.
struct AnnounceVersion {
  std::string line;
  nlohmann::ordered_json payload;
};

// A request the level lets through: the line, then the OBS link's queue. With `wait_for_room` a
// full queue is waited for a little; without it OBS is known to be stuck, and a full queue drops
// the request at once.
struct Forward {
  ObsRequest request;
  std::string line;
  bool wait_for_room = true;
};

// A request the level keeps from OBS: the line, and the null answer that a request with a
// correlation id gets, as it would for a request OBS failed.
struct Refuse {
  ObsRequest request;
  std::string line;
  std::optional<std::string> answer;
};

// Not JSON, not an object, or nothing the agent handles: dropped without a word.
struct Ignore {};

using Route = std::variant<AnswerPing, AnnounceVersion, Forward, Refuse, Ignore>;

// Decided from the message, the permission level in force and whether the OBS link's queue
// turned the last request away after its wait ran out (`obs_stuck`), and from nothing else.
Route route(std::string_view text, PermissionLevel level, bool obs_stuck);

}  // namespace vornix::relay_routing
