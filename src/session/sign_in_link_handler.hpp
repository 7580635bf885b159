#pragma once

#include "events/event_bus.hpp"
#include "state/app_state.hpp"
#include "session/sign_in_link.hpp"
#include "state/window_control.hpp"

#include <boost/asio/any_io_executor.hpp>

namespace vornix {

// Signs the agent in with the tokens of a link the user has agreed to: stores them (a link
// without refresh token keeps the stored one), then, in a task on `runtime`, asks the relay link
// to connect with them, shows and focuses the window (when there is one) and tells the pages the
// new settings with "settings-updated". The settings lock is held only for one short step at a
// time. `events` and `window` must outlive the task.
void sign_in_with_link(const SignInLink& link, const AppState& state, EventBus& events,
                       WindowControl* window, const boost::asio::any_io_executor& runtime);

}  // namespace vornix
