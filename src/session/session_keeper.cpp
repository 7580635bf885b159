/*
 * Starts at most one refresh_session command at a time after the relay reports a token refusal
 * that no page will handle. refreshing_ is set when the command is dispatched and cleared in its
 * completion callback.
 */
#include "session/session_keeper.hpp"

#include "commands/session_commands.hpp"

#include <utility>

namespace vornix {

SessionKeeper::SessionKeeper(CommandDispatcher& dispatcher, DiagnosticSink& diagnostics,
                             std::function<bool()> pages_present)
    : dispatcher_{dispatcher}, diagnostics_{diagnostics}, pages_present_{std::move(pages_present)} {}

void SessionKeeper::refused(const RelayRefusal& refusal) {
  // The cheaper tests run first, so refreshing_ is claimed only when a refresh will really be
  // dispatched. exchange returns true when a refresh is already running, and the report is then
  // dropped.
  if (!refusal.refuses_the_token() || pages_present_() || refreshing_.exchange(true)) return;
  diagnostics_.progress("[IPC] the backend refused the access token; refreshing the session");
  dispatcher_.dispatch("refresh_session", nlohmann::json::object(), [this](CommandResult result) {
    // A sign-out or another sign-in overtook the refresh: the session is the user's new choice.
    if (!result && result.error() != session_changed_during_refresh) {
      diagnostics_.failure("[IPC] the session has expired (" + result.error() +
                           "); sign in again with `vornix-agent login`");
    }
    // Cleared after success or failure alike, so a later refusal can refresh again.
    refreshing_.store(false);
  });
}

}  // namespace vornix
