/*
 * Applies a sign-in link. The tokens are stored synchronously, then a task spawned on the runtime
 * sends a Connect to the relay link and tells the window and the pages.
 */
#include "session/sign_in_link_handler.hpp"

#include "async/spawn_task.hpp"
#include "store/settings_json.hpp"

#include <string>
#include <utility>

namespace vornix {

namespace {

// The sender, the Connect and the record are taken by value, so they live in the coroutine frame
// after sign_in_with_link returns. The window is shown only after the send completes.
boost::asio::awaitable<void> connect_signed_in(ChannelSender<RelayCommand> relay_commands,
                                               RelayCommand connect, WindowControl* window,
                                               EventBus& events, AgentSettings record) {
  // A closed channel drops the request; the window and the pages still learn of the sign-in.
  co_await relay_commands.send(std::move(connect));
  if (window != nullptr) window->show_and_focus();
  events.emit("settings-updated", settings_to_json(record));
}

}  // namespace

void sign_in_with_link(const SignInLink& link, const AppState& state, EventBus& events,
                       WindowControl* window, const boost::asio::any_io_executor& runtime) {
  // Read in its own snapshot, apart from the update, so each step takes the settings lock only
  // briefly.
  const std::string backend_url = state.settings->snapshot().vornix_backend_url;
  state.settings->update([&link](AgentSettings& settings) {
    settings.access_token = link.token;
    // A link without a refresh token leaves the stored one in place.
    if (link.refresh_token) settings.refresh_token = *link.refresh_token;
  });
  // Taken after the update, so "settings-updated" carries the new tokens along with the stored
  // api_key.
  AgentSettings record = state.settings->snapshot();

  RelayCommand connect = relay_command::Connect{backend_url, link.token, record.api_key};
  spawn_task(runtime, connect_signed_in(state.relay_commands, std::move(connect), window, events,
                                        std::move(record)));
}

}  // namespace vornix
