#pragma once

#include "common/bounded_channel.hpp"
#include "common/event_bus.hpp"
#include "common/relay_command.hpp"
#include "lib/link_status.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

namespace vornix {

// The state a status event reports: true only for an object whose "connected" is the literal true.
bool connected_state(const EventPayload& payload);

// Turns the links' "obs-status" and "relay-status" events into "status-update" for the pages
// (both states, on every event), passes each OBS state on to the relay link, and keeps the
// latest of all of it, with the OBS link's "obs-state", in `status` (which must outlive `events`'
// listeners).
void register_status_listeners(EventBus& events, ChannelSender<RelayCommand> relay_commands,
                               boost::asio::any_io_executor runtime, LinkStatus& status);

}  // namespace vornix
