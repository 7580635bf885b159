#pragma once

#include "events/event_bus.hpp"

#include <mutex>
#include <optional>
#include <string>

namespace vornix {

// The latest state of both links as their events told it, for whoever asks later: a page that
// has just loaded has missed every event before it.
class LinkStatus {
 public:
  void set_obs_connected(bool connected);
  // `proxy` is the proxy's "HOST:PORT" when the relay goes through one.
  void set_relay_connected(bool connected, std::optional<std::string> proxy);
  void set_obs_state(EventPayload state);

  // {"obsConnected", "relayConnected"}, and "relayProxy" while the relay is connected through a
  // proxy: the "status-update" payload.
  EventPayload status_update() const;
  // The status update with "obsState", the OBS link's latest "obs-state" payload.
  EventPayload snapshot() const;

 private:
  mutable std::mutex mutex_;
  bool obs_connected_ = false;
  bool relay_connected_ = false;
  std::optional<std::string> relay_proxy_;
  EventPayload obs_state_{{"host", ""}, {"port", 0}, {"state", "idle"}};
};

}  // namespace vornix
