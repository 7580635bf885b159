#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vornix::platform {

// What the system says of itself that may have left the network under a connection dead.
enum class SystemChange {
  woke,             // the machine woke from sleep
  network_changed,  // a default route or an address appeared
};

// Watches the system on a thread of its own for as long as it lives. Going to sleep is not a
// change: nothing needs tearing down for it.
class SystemChangeWatch {
 public:
  virtual ~SystemChangeWatch() = default;
};

// Starts watching: `changed` runs on the watch's thread once for each burst of changes (a new
// network brings several routes and addresses within a moment). What cannot be watched here (no
// system bus, say) is left out, and `unwatched` says so once, on the caller's thread.
std::unique_ptr<SystemChangeWatch> watch_system_changes(std::function<void(SystemChange)> changed,
                                                        const std::function<void(const std::string&)>& unwatched);

}  // namespace vornix::platform
