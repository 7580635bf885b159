#pragma once

#include "events/event_bus.hpp"
#include "state/link_status.hpp"

#include <nlohmann/json.hpp>

namespace vornix {

// The state a status event reports: true only for an object whose "connected" is the literal true.
bool connected_state(const EventPayload& payload);

// Turns the links' "obs-status" and "relay-status" events into "status-update" for the pages
// (both states, on every event), and keeps the latest of all of it, with the OBS link's
// "obs-state", in `status` (which must outlive `events`' listeners).
void register_status_listeners(EventBus& events, LinkStatus& status);

}  // namespace vornix
