#pragma once

#include "events/event_bus.hpp"
#include "vocabulary/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vornix::ipc {

// What the agent sends its clients, one JSON object per line:
//   {"id":1,"ok":true,"value":...} or {"id":1,"ok":false,"error":"..."}   the answer to a call
//   {"event":"obs-status","payload":{...}}                               a core event
//   {"directive":"show"}                                                  an instruction to a tray or window

struct Answer {
  std::optional<std::uint64_t> id;  // none for a message that had no readable id
  // {"ok":...,"value"/"error":...}: the answer as the pages' bridge passes it on.
  nlohmann::ordered_json body;
};

struct Event {
  std::string name;
  EventPayload payload;
};

struct Directive {
  std::string name;
  nlohmann::ordered_json message;  // the whole message, for the directive's own members
};

using CoreMessage = std::variant<Answer, Event, Directive>;

std::string answer_line(std::optional<std::uint64_t> id, const Result<nlohmann::ordered_json>& result);
std::string event_line(std::string_view event, const EventPayload& payload);
std::string directive_line(std::string_view directive, nlohmann::ordered_json members = nlohmann::ordered_json::object());

// One line from the agent, without its line break; nothing when it is none of the three.
std::optional<CoreMessage> parse_core_message(std::string_view line);

}  // namespace vornix::ipc
