#pragma once

#include "async/bounded_channel.hpp"
#include "forwarding/obs_command.hpp"
#include "forwarding/relay_command.hpp"
#include "store/agent_settings.hpp"

#include <boost/asio/awaitable.hpp>

namespace vornix {

// Runs once at start: asks the relay link to connect when a session is stored, then the OBS link
// when an OBS password is stored. A closed channel drops its message.
boost::asio::awaitable<void> connect_at_startup(AgentSettings stored,
                                                ChannelSender<RelayCommand> relay_commands,
                                                ChannelSender<ObsCommand> obs_commands);

}  // namespace vornix
