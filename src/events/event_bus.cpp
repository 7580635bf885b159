/*
 * Keeps named and catch-all listeners under one mutex. emit copies out the ones it needs, then
 * calls the named ones before the catch-all ones.
 */
#include "events/event_bus.hpp"

namespace vornix {

void EventBus::listen(std::string event, Listener listener) {
  std::scoped_lock lock{mutex_};
  listeners_.emplace_back(std::move(event), std::move(listener));
}

void EventBus::listen_to_all(AnyEventListener listener) {
  std::scoped_lock lock{mutex_};
  any_event_listeners_.push_back(std::move(listener));
}

void EventBus::emit(std::string_view event, const EventPayload& payload) const {
  // Call outside the lock so that a listener may emit or listen in turn.
  std::vector<Listener> matching;
  std::vector<AnyEventListener> any_event;
  {
    std::scoped_lock lock{mutex_};
    // A listener is called once for each time it was registered under this name, so duplicates run
    // more than once.
    for (const auto& [name, listener] : listeners_) {
      if (name == event) matching.push_back(listener);
    }
    any_event = any_event_listeners_;
  }
  for (const auto& listener : matching) {
    try {
      listener(payload);
    } catch (...) {
    }
  }
  for (const auto& listener : any_event) {
    try {
      listener(event, payload);
    } catch (...) {
    }
  }
}

}  // namespace vornix
