#pragma once

#include "link/backoff.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornix {

enum class LinkState {
  idle,        // no connection wanted: before the first Connect and after a Disconnect
  connecting,  // one attempt in flight: name resolution, TCP, TLS, the upgrade, the protocol's greeting
  connected,   // the attempt's connection is the link's and carries its messages
  waiting,     // wanted but down: the backoff runs before the next attempt
  stopped,     // the peer refused the link: no attempt until the next Connect
};

// What a failed attempt or the end of a connection means to a link, as its protocol judges it.
template <class Notice>
struct Setback {
  Setback(std::string line_ = {}, bool stops_ = false, std::optional<Notice> notice_ = std::nullopt)
      : line{std::move(line_)}, stops{stops_}, notice{std::move(notice_)} {}

  std::string line;              // the failure line; none when empty
  bool stops = false;            // trying again cannot help: the link stops until the next Connect
  std::optional<Notice> notice;  // what the rest of the agent must hear of it
};

// The life of a link, shared by every protocol and free of sockets and clocks: given an input, the
// next state and what to do, in order. A connection is wanted from a Connect until a Disconnect or
// a setback that stops the link; while wanted and down, the link tries again after the backoff's
// wait. Every attempt, connection and wait belongs to a round, and a report from a round the link
// has left (an attempt overtaken by a new Connect, a wait cut short) is known as late and ignored.
// A failed attempt's line is written once per outage, and again only when it changes, so that a
// day with the peer away stays readable.
//
// `Protocol` names the link's `Target` (what a Connect carries) and its `Notice` (what a setback
// may tell the rest of the agent); the protocol judges its own failures into `Setback`s.
template <class Protocol>
class LinkLifecycle {
 public:
  using Target = typename Protocol::Target;
  using Notice = typename Protocol::Notice;
  using duration = std::chrono::steady_clock::duration;

  // The inputs: the link's commands and what its own tasks report, each with its round.
  struct Connect {
    Target target;
  };
  struct Disconnect {};
  struct AttemptSucceeded {
    std::uint64_t round = 0;
  };
  struct AttemptFailed {
    std::uint64_t round = 0;
    Setback<Notice> setback;
  };
  // The peer closed the connection, it broke, a write ran out of time, a message was too large,
  // or the peer did not answer the ping that was to prove the connection (`unanswered`).
  struct ConnectionEnded {
    std::uint64_t round = 0;
    Setback<Notice> setback;
    bool unanswered = false;
  };
  struct WaitOver {
    std::uint64_t round = 0;
  };
  // The machine woke from sleep or its network changed: what was true of the network may not be.
  struct Recheck {};
  using Input =
      std::variant<Connect, Disconnect, AttemptSucceeded, AttemptFailed, ConnectionEnded, WaitOver, Recheck>;

  // The actions, carried out in order by the link's runner.
  struct StartAttempt {
    std::uint64_t round = 0;
    Target target;
  };
  struct AdoptConnection {  // the current round's attempt opened it: it becomes the link's
    std::uint64_t round = 0;
  };
  struct DiscardConnection {};  // an attempt the link has left opened it: closed unused
  struct CloseConnection {};    // ends the link's connection, with a Close for a bounded time
  struct ProveConnection {};    // the peer must answer a ping soon, or the connection ends
  struct StartWait {
    std::uint64_t round = 0;
    duration delay{};
  };
  struct Connected {};     // the link is up
  struct Disconnected {};  // the link was up and is not any more
  struct Entered {
    LinkState state = LinkState::idle;
  };
  struct WriteFailure {
    std::string text;
  };
  struct Tell {
    Notice notice;
  };
  using Action = std::variant<StartAttempt, AdoptConnection, DiscardConnection, CloseConnection, ProveConnection,
                              StartWait, Connected, Disconnected, Entered, WriteFailure, Tell>;
  using Actions = std::vector<Action>;

  explicit LinkLifecycle(Backoff backoff) : backoff_{backoff} {}

  Actions on(Input input) {
    Actions actions;
    std::visit([this, &actions](auto& item) { this->on(std::move(item), actions); }, input);
    return actions;
  }

  LinkState state() const { return state_; }
  // The target of the last Connect; none before the first.
  const std::optional<Target>& target() const { return target_; }

 private:
  void on(Connect connect, Actions& actions) {
    lose_connection(actions);
    target_ = std::move(connect.target);
    backoff_.reset();
    outage_line_.reset();
    start_attempt(actions);
  }

  void on(Disconnect, Actions& actions) {
    lose_connection(actions);
    next_round();
    enter(LinkState::idle, actions);
  }

  void on(AttemptSucceeded succeeded, Actions& actions) {
    if (succeeded.round != round_ || state_ != LinkState::connecting) {
      actions.emplace_back(DiscardConnection{});
      return;
    }
    backoff_.reset();
    outage_line_.reset();
    actions.emplace_back(AdoptConnection{round_});
    actions.emplace_back(Connected{});
    enter(LinkState::connected, actions);
  }

  void on(AttemptFailed failed, Actions& actions) {
    if (failed.round != round_ || state_ != LinkState::connecting) return;
    Setback<Notice>& setback = failed.setback;
    if (setback.stops || outage_line_ != setback.line) {
      write_failure(setback.line, actions);
      outage_line_ = std::move(setback.line);
    }
    tell(std::move(setback.notice), actions);
    setback.stops ? stop(actions) : start_wait(actions);
  }

  // A connection whose peer did not answer the ping that was to prove it was lost with the old
  // network: the link tries again at once rather than after a wait.
  void on(ConnectionEnded ended, Actions& actions) {
    if (ended.round != round_ || state_ != LinkState::connected) return;
    Setback<Notice>& setback = ended.setback;
    write_failure(std::move(setback.line), actions);
    tell(std::move(setback.notice), actions);
    lose_connection(actions);
    outage_line_.reset();
    if (setback.stops) {
      stop(actions);
    } else if (ended.unanswered) {
      start_attempt(actions);
    } else {
      start_wait(actions);
    }
  }

  void on(WaitOver over, Actions& actions) {
    if (over.round != round_ || state_ != LinkState::waiting) return;
    start_attempt(actions);
  }

  // A connection from before may be dead without a word (its network gone, its NAT mapping
  // forgotten), an attempt may be stuck on the old network, and a wait is for a network that may
  // be back: the link proves its connection, or tries at once with the backoff from its start.
  void on(Recheck, Actions& actions) {
    switch (state_) {
      case LinkState::connected: actions.emplace_back(ProveConnection{}); return;
      case LinkState::connecting:
      case LinkState::waiting:
        backoff_.reset();
        start_attempt(actions);
        return;
      case LinkState::idle:
      case LinkState::stopped: return;
    }
  }

  // Leaves whatever is in flight behind: its later reports belong to an older round.
  void next_round() { ++round_; }

  void enter(LinkState state, Actions& actions) {
    state_ = state;
    actions.emplace_back(Entered{state});
  }

  void start_attempt(Actions& actions) {
    next_round();
    actions.emplace_back(StartAttempt{round_, *target_});
    enter(LinkState::connecting, actions);
  }

  void start_wait(Actions& actions) {
    next_round();
    actions.emplace_back(StartWait{round_, backoff_.take()});
    enter(LinkState::waiting, actions);
  }

  void stop(Actions& actions) {
    next_round();
    enter(LinkState::stopped, actions);
  }

  void lose_connection(Actions& actions) {
    if (state_ != LinkState::connected) return;
    actions.emplace_back(CloseConnection{});
    actions.emplace_back(Disconnected{});
  }

  static void write_failure(std::string line, Actions& actions) {
    if (!line.empty()) actions.emplace_back(WriteFailure{std::move(line)});
  }

  static void tell(std::optional<Notice> notice, Actions& actions) {
    if (notice) actions.emplace_back(Tell{std::move(*notice)});
  }

  LinkState state_ = LinkState::idle;
  std::uint64_t round_ = 0;
  std::optional<Target> target_;
  Backoff backoff_;
  // The failure line last written in this outage; none at its start.
  std::optional<std::string> outage_line_;
};

}  // namespace vornix
