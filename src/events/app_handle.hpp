#pragma once

#include "diagnostics/diagnostic_sink.hpp"
#include "events/event_bus.hpp"

namespace vornix {

// What a long-lived task needs of the application to report back: events and diagnostic lines.
// Both outlive every task.
struct AppHandle {
  EventBus& events;
  DiagnosticSink& diagnostics;
};

}  // namespace vornix
