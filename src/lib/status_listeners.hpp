#pragma once

#include "common/bounded_channel.hpp"
#include "common/event_bus.hpp"
#include "common/relay_command.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

namespace vornix {

// The state a status event reports: true only for an object whose "connected" is the literal true.
bool connected_state(const EventPayload& payload);

// Turns the links' "obs-status" and "relay-status" events into "status-update" for the pages
// (both states, on every event) and passes each OBS state on to the relay link.
void register_status_listeners(EventBus& events, ChannelSender<RelayCommand> relay_commands,
                               boost::asio::any_io_executor runtime);

}  // namespace vornix
