#pragma once

#include "link/backoff.hpp"
#include "common/event_bus.hpp"
#include "forwarding/relay_command.hpp"
#include "relay_client/relay_open_failure.hpp"
#include "relay_client/relay_request.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornix {

namespace relay_link {

// What happens to the link: the commands of the rest of the agent, and what became of its
// attempts, its connection and its backoff wait.
struct ObsState {
  bool connected = false;  // what the OBS link last reported
};
struct AttemptSucceeded {};
using AttemptFailed = RelayOpenFailure;
struct ClosedByServer {
  std::optional<std::uint16_t> code;  // none: a close frame without a code
};
struct ConnectionFailed {
  std::string description;
};
struct MessageTooLarge {};  // the backend sent more than relay_message_max, which ended the connection
struct BackoffOver {};

using Input = std::variant<relay_command::Connect, relay_command::Disconnect, ObsState,
                           AttemptSucceeded, AttemptFailed, ClosedByServer, ConnectionFailed,
                           MessageTooLarge, BackoffOver>;

// What the link's task is to do, in the order given.
struct StartAttempt {
  RelayRequest request;  // carries the credentials; the outcome comes back as an input
};
struct WriteLine {
  enum class Stream {
    out,  // progress
    err   // failure
  };
  Stream stream;
  std::string text;
};
struct EmitEvent {
  std::string name;
  EventPayload payload;
};
struct StartBackoffWait {
  std::chrono::steady_clock::duration wait;  // BackoffOver is due when it has passed
};
struct CloseConnection {};  // a normal close of the connection the link holds
struct SendAgentStatus {
  std::string status;
};

using Action = std::variant<StartAttempt, WriteLine, EmitEvent, StartBackoffWait, CloseConnection,
                            SendAgentStatus>;

}  // namespace relay_link

// The relay link's decisions, free of sockets and clocks: which state comes next, which line is
// written, which event emitted, how long to wait. The link wants a connection from a Connect
// until a Disconnect or one of the backend's refusals, and retries after failed attempts and lost
// connections with a backoff of 1, 2, 4, 8, 16, 30, 30 … s (as `Backoff` is set up).
//
// The backend always learns the OBS state: the latest ObsState is kept in every state and sent
// first on every new connection ("disconnected" until one arrived).
class RelayLinkMachine {
 public:
  enum class State {
    idle,          // no credentials, or told to stay away: waits for a Connect
    connecting,    // one attempt in flight, until its outcome arrives
    connected,     // the connection is up and carries messages
    backoff_wait,  // the pause before the next attempt
  };

  explicit RelayLinkMachine(Backoff backoff) : backoff_{backoff} {}

  std::vector<relay_link::Action> handle(relay_link::Input input);

  State state() const { return state_; }

 private:
  using Actions = std::vector<relay_link::Action>;

  Actions on(relay_command::Connect connect);
  Actions on(relay_command::Disconnect);
  Actions on(relay_link::ObsState obs);
  Actions on(relay_link::AttemptSucceeded);
  Actions on(relay_link::AttemptFailed failure);
  Actions on(relay_link::ClosedByServer closed);
  Actions on(relay_link::ConnectionFailed failure);
  Actions on(relay_link::MessageTooLarge);
  Actions on(relay_link::BackoffOver);

  // The attempt in flight was made with credentials that are no longer wanted.
  bool attempt_outdated() const { return attempting_ != wanted_; }
  Actions follow_wish(Actions actions);
  Actions start_attempt(Actions actions = {});
  Actions retry_later(Actions actions);
  Actions stay_away(Actions actions);
  static Actions connection_ended(Actions actions);

  State state_ = State::idle;
  Backoff backoff_;
  std::optional<relay_command::Connect> wanted_;      // while the link should be connected
  std::optional<relay_command::Connect> attempting_;  // those of the attempt in flight
  std::string obs_status_ = "disconnected";
};

}  // namespace vornix
