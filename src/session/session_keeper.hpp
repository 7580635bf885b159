#pragma once

#include "diagnostics/diagnostic_sink.hpp"
#include "commands/command_dispatcher.hpp"
#include "relay_client/relay_refusal.hpp"

#include <atomic>
#include <functional>

namespace vornix {

// Keeps an agent signed in while it has no pages (while it has, the pages do this): when the backend
// refuses the relay's access token, the session is refreshed as refresh_session does, which
// reconnects the relay with the new token. When the refresh fails, one line says so and the relay
// stays idle. `pages_present` says, when the token is refused, whether pages will refresh instead
// (a refresh token works once, so only one may).
class SessionKeeper {
 public:
  SessionKeeper(CommandDispatcher& dispatcher, DiagnosticSink& diagnostics,
                std::function<bool()> pages_present = [] { return false; });
  SessionKeeper(const SessionKeeper&) = delete;
  SessionKeeper& operator=(const SessionKeeper&) = delete;

  // What the relay link reports; the keeper must outlive the refresh this may start.
  void refused(const RelayRefusal& refusal);

 private:
  CommandDispatcher& dispatcher_;
  DiagnosticSink& diagnostics_;
  std::function<bool()> pages_present_;
  // A refresh token works once: a second refresh started before the first one ends would be
  // refused and look like an expired session.
  std::atomic<bool> refreshing_{false};
};

}  // namespace vornix
