#pragma once

#include "store/agent_settings.hpp"
#include "store/settings_file.hpp"

#include <mutex>
#include <optional>
#include <utility>

namespace vornix {

// The settings in force, behind one lock. Readers copy; writers change the record and save it
// before the lock is released, so two saves never interleave and nobody sees half a change.
// Never hold the lock across a wait on a channel or the network.
class SettingsStore {
 public:
  SettingsStore(AgentSettings settings, SettingsFile file)
      : settings_{std::move(settings)}, file_{std::move(file)} {}

  AgentSettings snapshot() const {
    std::scoped_lock lock{mutex_};
    return settings_;
  }

  // Applies `change` to the record, saves it, and answers the record as it now stands.
  template <class Change>
  AgentSettings update(Change&& change) {
    std::scoped_lock lock{mutex_};
    std::forward<Change>(change)(settings_);
    file_.save(settings_);
    return settings_;
  }

  // `update`, if `holds` is true of the record as it stands when the lock is taken; otherwise
  // nothing is changed or saved, and the answer is nothing.
  template <class Condition, class Change>
  std::optional<AgentSettings> update_if(Condition&& holds, Change&& change) {
    std::scoped_lock lock{mutex_};
    if (!std::forward<Condition>(holds)(std::as_const(settings_))) return std::nullopt;
    std::forward<Change>(change)(settings_);
    file_.save(settings_);
    return settings_;
  }

 private:
  mutable std::mutex mutex_;
  AgentSettings settings_;
  SettingsFile file_;
};

}  // namespace vornix
