/*
 * Implements RelayLinkMachine's transitions. handle dispatches each input to an `on` overload,
 * which returns the actions for the link's task in order. Outcome and backoff inputs that arrive
 * in a state where they no longer apply return nothing, so late outcomes of set-aside attempts are
 * harmless. wanted_ holds the credentials the link should use and attempting_ those of the attempt
 * in flight. Comparing the two decides whether a finished attempt is kept, replaced at once or
 * abandoned. Besides the success path, only start_attempt, retry_later and stay_away change
 * state_.
 */
#include "relay_client/relay_link_machine.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace vornix {

namespace {

using namespace relay_link;
using State = RelayLinkMachine::State;

// The backend's refusals of this agent: they stop the link until the next Connect.
struct Refusal {
  std::uint16_t close_code;
  std::string_view line;
  std::string_view reason;
};

// Close codes that leave the link idle; any other close code, or none, leads to a retry.
constexpr std::array refusals{
    Refusal{4000, "[Relay] closed: version too old (4000)", "version_too_old"},
    Refusal{4001, "[Relay] closed: version blocked (4001)", "version_blocked"},
    Refusal{1008, "[Relay] closed: auth failed (1008)", "auth_failed"},
};

const Refusal* refusal_for(std::optional<std::uint16_t> close_code) {
  if (!close_code) return nullptr;
  const auto found = std::ranges::find(refusals, *close_code, &Refusal::close_code);
  return found == refusals.end() ? nullptr : &*found;
}

WriteLine out(std::string text) { return WriteLine{WriteLine::Stream::out, std::move(text)}; }
WriteLine err(std::string text) { return WriteLine{WriteLine::Stream::err, std::move(text)}; }

EmitEvent relay_status(bool connected) { return EmitEvent{"relay-status", {{"connected", connected}}}; }

EmitEvent relay_error(std::uint16_t code, std::string_view reason) {
  return EmitEvent{"relay-error", {{"code", code}, {"reason", reason}}};
}

}  // namespace

std::vector<Action> RelayLinkMachine::handle(Input input) {
  return std::visit([this](auto& item) { return on(std::move(item)); }, input);
}

// A Connect replaces the credentials and restarts the backoff sequence in every state.
RelayLinkMachine::Actions RelayLinkMachine::on(relay_command::Connect connect) {
  wanted_ = std::move(connect);
  backoff_.reset();
  switch (state_) {
    case State::idle:
    case State::backoff_wait: return start_attempt();
    // The attempt's outcome decides what becomes of the new credentials.
    case State::connecting: return {};
    // Reconnects with the new credentials after the shortest wait.
    case State::connected: return retry_later(connection_ended({CloseConnection{}}));
  }
  // Reached only for a State value outside the enumerators.
  return {};
}

RelayLinkMachine::Actions RelayLinkMachine::on(relay_command::Disconnect) {
  wanted_.reset();
  switch (state_) {
    case State::idle:
    // Clears the credentials even when already idle.
    case State::backoff_wait: return stay_away({});
    // The attempt's outcome is then set aside.
    case State::connecting: return {};
    case State::connected: return stay_away(connection_ended({CloseConnection{}}));
  }
  return {};
}

RelayLinkMachine::Actions RelayLinkMachine::on(ObsState obs) {
  obs_status_ = obs.connected ? "connected" : "disconnected";
  // Outside a connection only the stored status changes; AttemptSucceeded sends it once connected.
  if (state_ != State::connected) return {};
  return {SendAgentStatus{obs_status_}};
}

RelayLinkMachine::Actions RelayLinkMachine::on(AttemptSucceeded) {
  if (state_ != State::connecting) return {};
  // The credentials changed or were withdrawn while connecting: the new connection is closed, and
  // follow_wish either starts a fresh attempt or goes idle.
  if (attempt_outdated()) return follow_wish({CloseConnection{}});
  state_ = State::connected;
  // A successful connect restarts the backoff, so the next loss waits the first step again.
  backoff_.reset();
  return {out("[Relay] connected"), relay_status(true), SendAgentStatus{obs_status_}};
}

RelayLinkMachine::Actions RelayLinkMachine::on(AttemptFailed failure) {
  if (state_ != State::connecting) return {};
  if (attempt_outdated()) return follow_wish({});
  // 401 stays away until the next Connect while 403 retries, though both report the reason
  // "unauthorized".
  switch (failure.kind) {
    case AttemptFailed::Kind::unbuildable_request:
      return retry_later({err("[Relay] failed to build request: " + failure.description)});
    case AttemptFailed::Kind::unauthorized:
      return stay_away({err("[Relay] connect rejected: 401 Unauthorized"), relay_error(401, "unauthorized")});
    case AttemptFailed::Kind::forbidden:
      return retry_later({err("[Relay] connect rejected: 403 Forbidden"), relay_error(403, "unauthorized")});
    case AttemptFailed::Kind::failed:
      return retry_later({err("[Relay] connect failed: " + failure.description)});
  }
  return {};
}

RelayLinkMachine::Actions RelayLinkMachine::on(ClosedByServer closed) {
  if (state_ != State::connected) return {};
  // Example: a close with 4001 writes the version-blocked line, emits relay-error 4001 with
  // version_blocked and goes idle; a close with 1000 retries after a wait.
  if (const Refusal* refusal = refusal_for(closed.code)) {
    return stay_away(connection_ended(
        {err(std::string{refusal->line}), relay_error(refusal->close_code, refusal->reason)}));
  }
  return retry_later(connection_ended({}));
}

RelayLinkMachine::Actions RelayLinkMachine::on(ConnectionFailed failure) {
  if (state_ != State::connected) return {};
  return retry_later(connection_ended({err("[Relay] error: " + failure.description)}));
}

RelayLinkMachine::Actions RelayLinkMachine::on(MessageTooLarge) {
  if (state_ != State::connected) return {};
  // 1 MiB is relay_message_max, the bound that ended the connection.
  return retry_later(connection_ended({err("[Relay] message over 1 MiB dropped; reconnecting")}));
}

RelayLinkMachine::Actions RelayLinkMachine::on(BackoffOver) {
  // A stale BackoffOver is ignored, for instance after a Connect has already started an attempt.
  if (state_ != State::backoff_wait) return {};
  return start_attempt();
}

// After an attempt that no longer matches the wish: try again at once with the credentials now
// wanted, or stay away when none are.
RelayLinkMachine::Actions RelayLinkMachine::follow_wish(Actions actions) {
  return wanted_ ? start_attempt(std::move(actions)) : stay_away(std::move(actions));
}

// Dereferences wanted_, so it must hold credentials. Connect has just set it, follow_wish checks
// it, and backoff_wait is left by stay_away whenever a Disconnect clears it.
RelayLinkMachine::Actions RelayLinkMachine::start_attempt(Actions actions) {
  state_ = State::connecting;
  attempting_ = wanted_;
  RelayRequest request = relay_request(wanted_->base_url, wanted_->access_token, wanted_->api_key);
  actions.push_back(out("[Relay] connecting to " + request.url));
  actions.push_back(StartAttempt{std::move(request)});
  return actions;
}

RelayLinkMachine::Actions RelayLinkMachine::retry_later(Actions actions) {
  state_ = State::backoff_wait;
  // Takes the next wait in the backoff sequence.
  actions.push_back(StartBackoffWait{backoff_.take()});
  return actions;
}

RelayLinkMachine::Actions RelayLinkMachine::stay_away(Actions actions) {
  state_ = State::idle;
  // Both are cleared, so the next Connect compares fresh credentials against no attempt.
  wanted_.reset();
  attempting_.reset();
  return actions;
}

RelayLinkMachine::Actions RelayLinkMachine::connection_ended(Actions actions) {
  actions.push_back(out("[Relay] disconnected"));
  actions.push_back(relay_status(false));
  return actions;
}

}  // namespace vornix
