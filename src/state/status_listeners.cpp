/*
 * Feeds the links' status events into the shared LinkStatus. Each connection event first records
 * its own state, then emits a "status-update" read back from LinkStatus, so every update carries
 * both links and not just the one that changed.
 */
#include "state/status_listeners.hpp"

namespace vornix {

bool connected_state(const EventPayload& payload) {
  if (!payload.is_object()) return false;
  const auto connected = payload.find("connected");
  // A missing key, a false, or a non-boolean such as the string "true" or 1 all count as
  // disconnected.
  return connected != payload.end() && connected->is_boolean() && connected->get<bool>();
}

namespace {

// The proxy the relay's status names, if any.
std::optional<std::string> relay_proxy(const EventPayload& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto proxy = payload.find("proxy");
  if (proxy == payload.end() || !proxy->is_string()) return std::nullopt;
  return proxy->get<std::string>();
}

}  // namespace

void register_status_listeners(EventBus& events, LinkStatus& status) {
  events.listen("obs-status", [&status, &events](const EventPayload& payload) {
    status.set_obs_connected(connected_state(payload));
    events.emit("status-update", status.status_update());
  });
  events.listen("relay-status", [&status, &events](const EventPayload& payload) {
    status.set_relay_connected(connected_state(payload), relay_proxy(payload));
    events.emit("status-update", status.status_update());
  });
  // The OBS state is only kept for later snapshots and emits nothing.
  events.listen("obs-state", [&status](const EventPayload& payload) { status.set_obs_state(payload); });
}

}  // namespace vornix
