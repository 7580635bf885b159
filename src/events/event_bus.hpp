#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornix {

// A payload keeps its members in the order they were built: key-sorted for the link events, in
// field order for the settings record.
using EventPayload = nlohmann::ordered_json;

// Named events with JSON payloads, from the core to its own listeners and to the pages.
// Listeners run on the emitting thread, one after the other, in the order they were added.
class EventBus {
 public:
  using Listener = std::function<void(const EventPayload& payload)>;
  using AnyEventListener = std::function<void(std::string_view event, const EventPayload& payload)>;

  void listen(std::string event, Listener listener);
  // For whoever passes every event on, such as the window shell to its pages.
  void listen_to_all(AnyEventListener listener);

  // A listener that throws is skipped: a failed delivery never reaches the emitter.
  void emit(std::string_view event, const EventPayload& payload) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Listener>> listeners_;
  std::vector<AnyEventListener> any_event_listeners_;
};

}  // namespace vornix
