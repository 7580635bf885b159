#pragma once

#include "common/diagnostic_sink.hpp"
#include "common/event_bus.hpp"
#include "lib/command_dispatcher.hpp"

namespace vornix {

// Keeps an agent without pages signed in (in a window the pages do this): when the backend
// refuses the relay's access token (close code 1008, or 401 for the upgrade), the session is
// refreshed as refresh_session does, which reconnects the relay with the new token. When the
// refresh fails, one line says so and the relay stays idle. Both references must outlive the
// event bus's listeners.
void keep_session_alive(EventBus& events, CommandDispatcher& dispatcher, DiagnosticSink& diagnostics);

}  // namespace vornix
