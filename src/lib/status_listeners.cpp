#include "lib/status_listeners.hpp"

#include "lib/obs_status_forwarder.hpp"

#include <atomic>
#include <memory>
#include <utility>

namespace vornix {

namespace {

struct ConnectionFlags {
  std::atomic<bool> obs_connected{false};
  std::atomic<bool> relay_connected{false};
};

EventPayload status_update(bool obs_connected, bool relay_connected) {
  return {{"obsConnected", obs_connected}, {"relayConnected", relay_connected}};
}

}  // namespace

bool connected_state(const EventPayload& payload) {
  if (!payload.is_object()) return false;
  const auto connected = payload.find("connected");
  return connected != payload.end() && connected->is_boolean() && connected->get<bool>();
}

void register_status_listeners(EventBus& events, ChannelSender<RelayCommand> relay_commands,
                               boost::asio::any_io_executor runtime) {
  auto forwarder = std::make_shared<ObsStatusForwarder>(std::move(relay_commands), std::move(runtime));
  events.listen("obs-status", [forwarder](const EventPayload& payload) {
    forwarder->forward(connected_state(payload));
  });

  auto flags = std::make_shared<ConnectionFlags>();
  events.listen("obs-status", [flags, &events](const EventPayload& payload) {
    const bool obs_connected = connected_state(payload);
    flags->obs_connected = obs_connected;
    events.emit("status-update", status_update(obs_connected, flags->relay_connected));
  });
  events.listen("relay-status", [flags, &events](const EventPayload& payload) {
    const bool relay_connected = connected_state(payload);
    flags->relay_connected = relay_connected;
    events.emit("status-update", status_update(flags->obs_connected, relay_connected));
  });
}

}  // namespace vornix
