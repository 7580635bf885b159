#pragma once

#include "forwarding/relay_command.hpp"
#include "link/link_lifecycle.hpp"
#include "link/websocket_connection.hpp"
#include "relay_client/relay_open_failure.hpp"
#include "relay_client/relay_refusal.hpp"

#include <optional>
#include <string>

namespace vornix {

// What the relay link plugs into the shared lifecycle: what it connects with, and how its
// setbacks count. The backend's refusals of the agent (its token, its version) stop the link
// until the next Connect, except a 403, which the backend also says of a moment's trouble; the
// rest of the agent hears every refusal.
struct RelayLinkProtocol {
  using Target = relay_command::Connect;
  // The relay has no greeting beyond the upgrade; the attempt tells the proxy it went through.
  struct Greeting {
    std::optional<std::string> proxy;  // "HOST:PORT", or none for a direct connection
  };
  using AttemptFailure = RelayOpenFailure;
  using Notice = RelayRefusal;

  static Setback<RelayRefusal> judge(const RelayOpenFailure& failure);
  static Setback<RelayRefusal> judge(const ReadEnd& end);
};

}  // namespace vornix
