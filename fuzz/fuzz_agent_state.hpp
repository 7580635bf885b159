#pragma once

#include "events/event_bus.hpp"
#include "state/app_state.hpp"
#include "store/settings_file.hpp"
#include "support/memory_credential_store.hpp"
#include "support/temporary_folder.hpp"

#include <boost/asio/io_context.hpp>

#include <memory>
#include <utility>

namespace vornix::fuzz {

// One agent's state for a whole run: its settings file in a temporary folder, its secrets in
// memory, and the two link channels, which only the target reads.
struct FuzzAgentState {
  explicit FuzzAgentState(AgentSettings initial = {})
      : state{std::make_shared<SettingsStore>(std::move(initial),
                                              SettingsFile{folder.path() / "settings.json", credentials}),
              obs.sender, relay.sender} {}

  testing::TemporaryFolder folder;
  testing::MemoryCredentialStore credentials;
  boost::asio::io_context io;
  EventBus events;
  BoundedChannel<ObsCommand> obs = make_bounded_channel<ObsCommand>(io.get_executor());
  BoundedChannel<RelayCommand> relay = make_bounded_channel<RelayCommand>(io.get_executor());
  AppState state;
};

}  // namespace vornix::fuzz
