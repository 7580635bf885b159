#pragma once

#include "link/backoff.hpp"
#include "forwarding/obs_command.hpp"
#include "forwarding/obs_request.hpp"
#include "obs_client/obs_attempt_failure.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornix {

enum class ObsLinkState {
  idle,        // no connection wanted: before the first Connect, and after a Disconnect
  connecting,  // one attempt in flight: name resolution, TCP, upgrade and handshake
  connected,   // identified by OBS; requests are written to it
  retry_wait,  // wanted but down: the backoff runs before the next attempt
  refused,     // OBS refused the password: no attempt until the next Connect
};

// What the link's own tasks report back. Each carries the round it belongs to, so that the
// result of an attempt, a connection or a wait that the link has since moved on from is known
// as late and ignored.
namespace obs_link_input {

struct AttemptSucceeded {
  std::uint64_t round = 0;
  nlohmann::json rpc_version;  // as OBS negotiated it; null when it named none
};

struct AttemptFailed {
  std::uint64_t round = 0;
  ObsAttemptFailure failure;
};

// The connection of that round ended: OBS quit, the socket dropped, a write ran out of time.
struct ConnectionEnded {
  std::uint64_t round = 0;
  std::string description;  // why, as the socket said it
};

struct RetryDue {
  std::uint64_t round = 0;
};

}  // namespace obs_link_input

using ObsLinkInput =
    std::variant<obs_command::Connect, obs_command::Disconnect, obs_command::Request,
                 obs_link_input::AttemptSucceeded, obs_link_input::AttemptFailed,
                 obs_link_input::ConnectionEnded, obs_link_input::RetryDue>;

// What the pages are told of the link: its state and the OBS it wants.
struct ObsLinkReport {
  ObsLinkState state = ObsLinkState::idle;
  std::string host;
  std::uint16_t port = 0;

  friend bool operator==(const ObsLinkReport&, const ObsLinkReport&) = default;
};

// What the link's executor is told to do, in order.
namespace obs_link_action {

struct StartAttempt {
  std::uint64_t round = 0;
  obs_command::Connect target;
};

// The attempt of the current round succeeded: its connection becomes the link's.
struct AdoptConnection {};

// A connection from an attempt the link has moved on from: closed unused.
struct DiscardConnection {};

// Ends the link's connection (a close frame, for a bounded time).
struct CloseConnection {};

struct StartRetryWait {
  std::uint64_t round = 0;
  std::chrono::steady_clock::duration delay{};
};

struct Forward {
  ObsRequest request;
};

struct ClearPending {};

// The request goes nowhere: OBS is not connected.
struct Drop {
  std::uint64_t activity_id = 0;
};

// "obs-status"
struct EmitStatus {
  bool connected = false;
};

// "obs-state"
struct EmitReport {
  ObsLinkReport report;
};

struct WriteLine {
  enum class Stream { progress, failure };
  Stream stream = Stream::progress;
  std::string text;
};

}  // namespace obs_link_action

using ObsLinkAction =
    std::variant<obs_link_action::StartAttempt, obs_link_action::AdoptConnection,
                 obs_link_action::DiscardConnection, obs_link_action::CloseConnection,
                 obs_link_action::StartRetryWait, obs_link_action::Forward,
                 obs_link_action::ClearPending, obs_link_action::Drop, obs_link_action::EmitStatus,
                 obs_link_action::EmitReport, obs_link_action::WriteLine>;

// The OBS link's decisions, with no I/O and no clock: given an input, the next state and what to
// do. A connection is wanted from a Connect until a Disconnect; while wanted and down, the link
// tries again after each failed attempt and each lost connection, waiting 1, 2, 4 … 30 s, except
// after OBS refused the password. The "[OBS] connect failed: " line is written for the first
// failure of an outage and whenever the reason changes, so a day with OBS closed stays readable.
class ObsLinkMachine {
 public:
  explicit ObsLinkMachine(Backoff backoff = Backoff{}) : backoff_{backoff} {}

  std::vector<ObsLinkAction> on(ObsLinkInput input);

  ObsLinkState state() const { return state_; }
  ObsLinkReport report() const;

 private:
  std::vector<ObsLinkAction> on(obs_command::Connect connect);
  std::vector<ObsLinkAction> on(obs_command::Disconnect);
  std::vector<ObsLinkAction> on(obs_command::Request request);
  std::vector<ObsLinkAction> on(obs_link_input::AttemptSucceeded succeeded);
  std::vector<ObsLinkAction> on(obs_link_input::AttemptFailed failed);
  std::vector<ObsLinkAction> on(obs_link_input::ConnectionEnded ended);
  std::vector<ObsLinkAction> on(obs_link_input::RetryDue due);

  // Leaves whatever is in flight behind: later reports of it belong to an older round.
  void next_round() { ++round_; }
  void enter(ObsLinkState state, std::vector<ObsLinkAction>& actions);
  void start_attempt(std::vector<ObsLinkAction>& actions);
  void start_retry_wait(std::vector<ObsLinkAction>& actions);
  // A connection that was up is down now: the table empties and the pages hear it.
  void lose_connection(std::vector<ObsLinkAction>& actions);

  ObsLinkState state_ = ObsLinkState::idle;
  std::uint64_t round_ = 0;
  obs_command::Connect target_;
  bool has_target_ = false;
  Backoff backoff_;
  // The reason last written in this outage; none at its start.
  std::optional<std::string> outage_reason_;
};

}  // namespace vornix
