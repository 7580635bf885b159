#include "obs_client/obs_link_machine.hpp"

#include "common/line_text.hpp"

#include <utility>

namespace vornix {

namespace action = obs_link_action;
namespace input = obs_link_input;

namespace {

action::WriteLine progress(std::string text) {
  return {action::WriteLine::Stream::progress, std::move(text)};
}

action::WriteLine failure(std::string text) {
  return {action::WriteLine::Stream::failure, std::move(text)};
}

}  // namespace

std::vector<ObsLinkAction> ObsLinkMachine::on(ObsLinkInput next) {
  return std::visit([this](auto& item) { return on(std::move(item)); }, next);
}

ObsLinkReport ObsLinkMachine::report() const {
  if (!has_target_) return {state_, {}, 0};
  return {state_, target_.host, target_.port};
}

std::vector<ObsLinkAction> ObsLinkMachine::on(obs_command::Connect connect) {
  std::vector<ObsLinkAction> actions{action::ClearPending{}};
  if (state_ == ObsLinkState::connected) lose_connection(actions);
  target_ = std::move(connect);
  has_target_ = true;
  backoff_.reset();
  outage_reason_.reset();
  start_attempt(actions);
  return actions;
}

std::vector<ObsLinkAction> ObsLinkMachine::on(obs_command::Disconnect) {
  std::vector<ObsLinkAction> actions{action::ClearPending{}};
  if (state_ == ObsLinkState::connected) actions.emplace_back(action::CloseConnection{});
  next_round();
  // Said even when nothing was connected: the pages and the backend may have missed a change.
  actions.emplace_back(action::EmitStatus{false});
  enter(ObsLinkState::idle, actions);
  return actions;
}

std::vector<ObsLinkAction> ObsLinkMachine::on(obs_command::Request request) {
  if (state_ == ObsLinkState::connected) return {action::Forward{std::move(request.request)}};
  // No attempt of its own: a wanted link is trying already, and an unwanted one stays down.
  return {failure("[OBS] not connected, request dropped: " + escaped_for_line(request.request.request_type)),
          action::Drop{request.request.activity_id}};
}

std::vector<ObsLinkAction> ObsLinkMachine::on(input::AttemptSucceeded succeeded) {
  if (succeeded.round != round_ || state_ != ObsLinkState::connecting) {
    return {action::DiscardConnection{}};
  }
  backoff_.reset();
  outage_reason_.reset();
  std::vector<ObsLinkAction> actions{progress("[OBS] connected, rpcVersion=" + succeeded.rpc_version.dump()),
                                     action::EmitStatus{true}, action::AdoptConnection{}};
  enter(ObsLinkState::connected, actions);
  return actions;
}

std::vector<ObsLinkAction> ObsLinkMachine::on(input::AttemptFailed failed) {
  if (failed.round != round_ || state_ != ObsLinkState::connecting) return {};
  std::vector<ObsLinkAction> actions;
  if (failed.failure.kind == ObsAttemptFailure::Kind::refused_password) {
    // Trying again with the same password would only be refused again, and OBS's log would fill.
    actions.emplace_back(failure("[OBS] connect failed: " + failed.failure.description +
                                 "; no more attempts until the next connect"));
    enter(ObsLinkState::refused, actions);
    return actions;
  }
  if (outage_reason_ != failed.failure.description) {
    actions.emplace_back(failure("[OBS] connect failed: " + failed.failure.description));
    outage_reason_ = std::move(failed.failure.description);
  }
  start_retry_wait(actions);
  return actions;
}

std::vector<ObsLinkAction> ObsLinkMachine::on(input::ConnectionEnded ended) {
  if (ended.round != round_ || state_ != ObsLinkState::connected) return {};
  std::vector<ObsLinkAction> actions{action::ClearPending{}};
  lose_connection(actions);
  actions.emplace_back(failure("[OBS] connection lost (" + ended.description + "); reconnecting"));
  outage_reason_.reset();
  start_retry_wait(actions);
  return actions;
}

std::vector<ObsLinkAction> ObsLinkMachine::on(input::RetryDue due) {
  if (due.round != round_ || state_ != ObsLinkState::retry_wait) return {};
  std::vector<ObsLinkAction> actions;
  start_attempt(actions);
  return actions;
}

void ObsLinkMachine::enter(ObsLinkState state, std::vector<ObsLinkAction>& actions) {
  state_ = state;
  actions.emplace_back(action::EmitReport{report()});
}

void ObsLinkMachine::start_attempt(std::vector<ObsLinkAction>& actions) {
  next_round();
  actions.emplace_back(action::StartAttempt{round_, target_});
  enter(ObsLinkState::connecting, actions);
}

void ObsLinkMachine::start_retry_wait(std::vector<ObsLinkAction>& actions) {
  next_round();
  actions.emplace_back(action::StartRetryWait{round_, backoff_.take()});
  enter(ObsLinkState::retry_wait, actions);
}

void ObsLinkMachine::lose_connection(std::vector<ObsLinkAction>& actions) {
  actions.emplace_back(action::CloseConnection{});
  actions.emplace_back(action::EmitStatus{false});
}

}  // namespace vornix
