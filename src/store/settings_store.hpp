#pragma once

#include "store/agent_settings.hpp"
#include "store/credential_store_status.hpp"
#include "store/settings_file.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace vornix {

// The settings in force, behind one lock. Readers copy; writers change the record and save it
// before the lock is released, so two saves never interleave and nobody sees half a change.
// Never hold the lock across a wait on a channel or the network.
class SettingsStore {
 public:
  // Called after a save changed where the secrets are kept, outside the lock so that it may read
  // the store; it reads the status itself, so the last call always sees the latest one.
  using StatusObserver = std::function<void(const SettingsStore&)>;

  SettingsStore(AgentSettings settings, SettingsFile file, StatusObserver on_status_change = {})
      : settings_{std::move(settings)},
        file_{std::move(file)},
        reported_status_{file_.credential_store_status()},
        on_status_change_{std::move(on_status_change)} {}

  AgentSettings snapshot() const {
    std::scoped_lock lock{mutex_};
    return settings_;
  }

  CredentialStoreStatus credential_store_status() const {
    std::scoped_lock lock{mutex_};
    return file_.credential_store_status();
  }

  // Applies `change` to the record, saves it, and answers the record as it now stands.
  template <class Change>
  AgentSettings update(Change&& change) {
    AgentSettings updated;
    bool status_changed = false;
    {
      std::scoped_lock lock{mutex_};
      std::forward<Change>(change)(settings_);
      const CredentialStoreStatus status = file_.save(settings_);
      status_changed = status != reported_status_;
      reported_status_ = status;
      updated = settings_;
    }
    if (status_changed && on_status_change_) on_status_change_(*this);
    return updated;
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
  CredentialStoreStatus reported_status_;
  StatusObserver on_status_change_;
};

}  // namespace vornix
