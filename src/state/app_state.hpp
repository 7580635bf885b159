#pragma once

#include "async/bounded_channel.hpp"
#include "forwarding/obs_command.hpp"
#include "forwarding/relay_command.hpp"
#include "store/settings_store.hpp"

#include <memory>

namespace vornix {

// What every command receives: the settings in force and the way to each link. Copies are cheap
// and refer to the same objects.
struct AppState {
  std::shared_ptr<SettingsStore> settings;
  ChannelSender<ObsCommand> obs_commands;
  ChannelSender<RelayCommand> relay_commands;
};

}  // namespace vornix
