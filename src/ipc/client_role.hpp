#pragma once

#include <optional>
#include <string_view>

namespace vornix::ipc {

// What a client attached itself as ({"control":"attach","role":...}); it then receives what that
// role is sent. A client that never attaches (the command line) only gets its answers.
enum class ClientRole {
  none,
  tray,    // the tray's directives: sign-in questions, quit
  window,  // the core's events for the pages, and the window's directives
};

inline std::optional<ClientRole> client_role_named(std::string_view name) {
  if (name == "tray") return ClientRole::tray;
  if (name == "window") return ClientRole::window;
  return std::nullopt;
}

}  // namespace vornix::ipc
