#include "lib/session_keeper.hpp"

#include "lib/commands/session_commands.hpp"

#include <atomic>
#include <memory>
#include <utility>

namespace vornix {

namespace {

bool refuses_the_token(const EventPayload& relay_error) {
  const auto code = relay_error.find("code");
  return code != relay_error.end() && code->is_number_integer() &&
         (code->get<int>() == 1008 || code->get<int>() == 401);
}

}  // namespace

void keep_session_alive(EventBus& events, CommandDispatcher& dispatcher, DiagnosticSink& diagnostics,
                        std::function<bool()> pages_present) {
  // A refresh token works once: a second refresh started before the first one ends would be
  // refused and look like an expired session.
  auto refreshing = std::make_shared<std::atomic<bool>>(false);
  events.listen("relay-error", [&dispatcher, &diagnostics, refreshing,
                                 pages_present = std::move(pages_present)](const EventPayload& payload) {
    if (!payload.is_object() || !refuses_the_token(payload) || pages_present() || refreshing->exchange(true)) return;
    diagnostics.progress("[IPC] the backend refused the access token; refreshing the session");
    dispatcher.dispatch("refresh_session", "{}", [&diagnostics, refreshing](CommandResult result) {
      // A sign-out or another sign-in overtook the refresh: the session is the user's new choice.
      if (!result && result.error() != session_changed_during_refresh) {
        diagnostics.failure("[IPC] the session has expired (" + result.error() +
                            "); sign in again with `vornix-agent login`");
      }
      refreshing->store(false);
    });
  });
}

}  // namespace vornix
