#pragma once

#include "common/app_handle.hpp"
#include "lib/app_state.hpp"
#include "lib/backend_session.hpp"

namespace vornix {

// Everything a command may use. Lives as long as the agent, so asynchronous commands may hold
// on to it.
struct CommandContext {
  AppState state;
  AppHandle app;
  BackendSession& backend;
};

}  // namespace vornix
