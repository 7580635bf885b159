/*
 * Holds the latest state of both links behind one mutex, so the links' listener threads can set it
 * while any other thread builds a payload from a consistent view under the same lock.
 */
#include "state/link_status.hpp"

#include <utility>

namespace vornix {

void LinkStatus::set_obs_connected(bool connected) {
  std::scoped_lock lock{mutex_};
  obs_connected_ = connected;
}

void LinkStatus::set_relay_connected(bool connected, std::optional<std::string> proxy) {
  std::scoped_lock lock{mutex_};
  relay_connected_ = connected;
  // A disconnected relay drops its proxy, so "relayProxy" appears in a payload only while the
  // relay is connected, even if the event that disconnected it still named one.
  relay_proxy_ = connected ? std::move(proxy) : std::nullopt;
}

void LinkStatus::set_obs_state(EventPayload state) {
  std::scoped_lock lock{mutex_};
  obs_state_ = std::move(state);
}

EventPayload LinkStatus::status_update() const {
  std::scoped_lock lock{mutex_};
  EventPayload update{{"obsConnected", obs_connected_}, {"relayConnected", relay_connected_}};
  if (relay_proxy_) update["relayProxy"] = *relay_proxy_;
  return update;
}

EventPayload LinkStatus::snapshot() const {
  std::scoped_lock lock{mutex_};
  // Payloads keep the order they are built in, which must be the keys' order.
  EventPayload snapshot{{"obsConnected", obs_connected_}, {"obsState", obs_state_}, {"relayConnected", relay_connected_}};
  if (relay_proxy_) snapshot["relayProxy"] = *relay_proxy_;
  return snapshot;
}

}  // namespace vornix
