#pragma once

#include <functional>

#include "common/diagnostic_sink.hpp"
#include "common/event_bus.hpp"
#include "lib/command_dispatcher.hpp"

namespace vornix {

// Keeps an agent signed in while it has no pages (while it has, the pages do this): when the backend
// refuses the relay's access token (close code 1008, or 401 for the upgrade), the session is
// refreshed as refresh_session does, which reconnects the relay with the new token. When the
// refresh fails, one line says so and the relay stays idle. `pages_present` says, when the token is
// refused, whether pages will refresh instead (a refresh token works once, so only one may). The
// references must outlive the event bus's listeners.
void keep_session_alive(EventBus& events, CommandDispatcher& dispatcher, DiagnosticSink& diagnostics,
                        std::function<bool()> pages_present = [] { return false; });

}  // namespace vornix
