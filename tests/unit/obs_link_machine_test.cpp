// The OBS link's decisions, driven on a virtual clock: no sockets, no timers.

#include "obs_client/obs_link_machine.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vornix {
namespace {

using namespace std::chrono_literals;
namespace action = obs_link_action;
namespace input = obs_link_input;
using Kind = ObsAttemptFailure::Kind;

// Runs the machine, keeps the virtual time, and remembers what it asked for: the round of the
// attempt in flight, the retry wait, the lines, the statuses and the state reports.
class VirtualObsLink {
 public:
  // Returns the actions as well as noting them, so a test can check that a late input produced
  // none.
  std::vector<ObsLinkAction> feed(ObsLinkInput next) {
    auto actions = machine.on(std::move(next));
    for (const auto& item : actions) note(item);
    return actions;
  }

  void connect(std::string password = "pw") { feed(obs_command::Connect{"127.0.0.1", 4455, std::move(password)}); }
  // These report under the round of the latest StartAttempt; value() throws bad_optional_access
  // when no attempt has been started, so a Connect must come first.
  void fail(Kind kind, std::string description) { feed(input::AttemptFailed{attempt_round.value(), {kind, std::move(description)}}); }
  void succeed() { feed(input::AttemptSucceeded{attempt_round.value(), 1}); }
  void lose_connection() { feed(input::ConnectionEnded{attempt_round.value(), "End of file"}); }

  // Moves the clock to the end of the retry wait and says so to the machine.
  void wait_out_retry() {
    // value() throws when no wait is pending; retry_due is cleared so a later check sees only a
    // wait started after this one.
    now = retry_due.value();
    const auto round = retry_round.value();
    retry_due.reset();
    feed(input::RetryDue{round});
  }

  // With these bounds the waits run 1, 2, 4, 8, 16 and then 30 seconds each, which the first test
  // adds up to attempt times 0, 1, 3, 7, 15, 31, 61, 91 and 121 seconds.
  ObsLinkMachine machine{Backoff{1s, 30s}};
  // Only wait_out_retry moves the clock; every other input happens at the same instant.
  std::chrono::milliseconds now{0};
  std::optional<std::uint64_t> attempt_round;
  std::vector<std::chrono::milliseconds> attempt_times;
  std::optional<std::chrono::milliseconds> retry_due;
  std::optional<std::uint64_t> retry_round;
  std::vector<std::string> lines;
  std::vector<bool> statuses;
  std::vector<ObsLinkState> reported_states;
  int adopted = 0;
  int discarded = 0;
  int closed = 0;
  int cleared = 0;
  std::vector<std::string> forwarded;

 private:
  // Each kind of action fills its own field; any other kind is not recorded.
  void note(const ObsLinkAction& item) {
    if (const auto* start = std::get_if<action::StartAttempt>(&item)) {
      attempt_round = start->round;
      attempt_times.push_back(now);
    } else if (const auto* wait = std::get_if<action::StartRetryWait>(&item)) {
      // The due time is the current virtual time plus the requested delay, in milliseconds.
      retry_due = now + std::chrono::duration_cast<std::chrono::milliseconds>(wait->delay);
      retry_round = wait->round;
    } else if (const auto* line = std::get_if<action::WriteLine>(&item)) {
      // Lines on the progress stream get "out: ", all others "err: ", so one vector keeps both
      // streams in order.
      lines.push_back((line->stream == action::WriteLine::Stream::progress ? "out: " : "err: ") + line->text);
    } else if (const auto* status = std::get_if<action::EmitStatus>(&item)) {
      statuses.push_back(status->connected);
    } else if (const auto* report = std::get_if<action::EmitReport>(&item)) {
      reported_states.push_back(report->report.state);
    } else if (const auto* forward = std::get_if<action::Forward>(&item)) {
      forwarded.push_back(forward->request.request_type);
    } else if (std::holds_alternative<action::AdoptConnection>(item)) {
      ++adopted;
    } else if (std::holds_alternative<action::DiscardConnection>(item)) {
      ++discarded;
    } else if (std::holds_alternative<action::CloseConnection>(item)) {
      ++closed;
    } else if (std::holds_alternative<action::ClearPending>(item)) {
      ++cleared;
    }
  }
};

// A request of the given type with "c" as its second field and no data.
obs_command::Request request(std::string type) {
  return obs_command::Request{ObsRequest{std::move(type), "c", std::nullopt}};
}

TEST(ObsLinkMachine, RetriesAnUnreachableObsWithAGrowingWaitAndWritesTheOutageOnce) {
  VirtualObsLink link;
  link.connect();
  for (int failure = 0; failure < 8; ++failure) {
    link.fail(Kind::unreachable, "Connection refused");
    link.wait_out_retry();
  }
  using ms = std::chrono::milliseconds;
  // Nine attempts: the first from connect and one after each of the eight waits.
  EXPECT_EQ(link.attempt_times, (std::vector<ms>{0s, 1s, 3s, 7s, 15s, 31s, 61s, 91s, 121s}));
  // Eight failures with the same reason write one line.
  EXPECT_EQ(link.lines, std::vector<std::string>{"err: [OBS] connect failed: Connection refused"});
  EXPECT_TRUE(link.statuses.empty()) << "a failed attempt changes no status";
}

TEST(ObsLinkMachine, WritesTheOutageLineAgainWhenTheReasonChangesOrANewOutageStarts) {
  VirtualObsLink link;
  link.connect();
  link.fail(Kind::unreachable, "Connection refused");
  link.wait_out_retry();
  link.fail(Kind::unreachable, "Connection refused");
  link.wait_out_retry();
  link.fail(Kind::unreachable, "The socket was closed due to a timeout");
  link.wait_out_retry();
  link.succeed();
  link.lose_connection();
  link.wait_out_retry();
  link.fail(Kind::unreachable, "The socket was closed due to a timeout");

  // A repeated reason writes nothing, a changed one is written, and the first failure after a lost
  // connection is written again although its reason equals the last one written.
  EXPECT_EQ(link.lines, (std::vector<std::string>{
                            "err: [OBS] connect failed: Connection refused",
                            "err: [OBS] connect failed: The socket was closed due to a timeout",
                            "out: [OBS] connected, rpcVersion=1",
                            "err: [OBS] connection lost (End of file); reconnecting",
                            "err: [OBS] connect failed: The socket was closed due to a timeout",
                        }));
}

TEST(ObsLinkMachine, ASuccessOrANewConnectStartsTheBackoffOver) {
  VirtualObsLink link;
  link.connect();
  for (int failure = 0; failure < 3; ++failure) {
    link.fail(Kind::unreachable, "Connection refused");
    link.wait_out_retry();
  }
  link.succeed();
  EXPECT_EQ(link.statuses, std::vector<bool>{true});
  EXPECT_EQ(link.adopted, 1);

  // The success reset the backoff, so the loss waits 1s, and the failure after it waits 2s.
  link.lose_connection();  // OBS quit: back after the first wait, not the fourth
  EXPECT_EQ(link.retry_due, link.now + std::chrono::milliseconds{1s});
  link.wait_out_retry();
  link.fail(Kind::unreachable, "Connection refused");
  EXPECT_EQ(link.retry_due, link.now + std::chrono::milliseconds{2s});

  // A new Connect resets the backoff as well, so the next failure waits 1s again.
  link.connect();  // the user connects again: the next failure waits the first wait again
  link.fail(Kind::unreachable, "Connection refused");
  EXPECT_EQ(link.retry_due, link.now + std::chrono::milliseconds{1s});
  // Across the loss, the failure and the new connect, only one false status is emitted.
  EXPECT_EQ(link.statuses, (std::vector<bool>{true, false}));
}

TEST(ObsLinkMachine, ARefusedPasswordStopsTheLinkUntilTheNextConnect) {
  VirtualObsLink link;
  link.connect("wrong");
  link.fail(Kind::refused_password, "OBS refused the password");

  EXPECT_EQ(link.machine.state(), ObsLinkState::refused);
  // The refused password starts no retry wait, so only the next Connect starts another attempt.
  EXPECT_FALSE(link.retry_due) << "no second attempt with the same password";
  EXPECT_EQ(link.attempt_times.size(), 1u);
  EXPECT_EQ(link.lines, std::vector<std::string>{
                            "err: [OBS] connect failed: OBS refused the password; no more attempts until the next connect"});

  link.connect("right");
  EXPECT_EQ(link.attempt_times.size(), 2u);
  EXPECT_EQ(link.machine.state(), ObsLinkState::connecting);
}

TEST(ObsLinkMachine, DisconnectInEveryStateLeavesTheLinkIdleForGood) {
  struct Case {
    const char* name;
    void (*reach)(VirtualObsLink&);
    // Only the connected case holds a connection, so only it expects one CloseConnection.
    int closes;
  };
  const Case cases[] = {
      {"idle", [](VirtualObsLink&) {}, 0},
      {"connecting", [](VirtualObsLink& link) { link.connect(); }, 0},
      {"retry wait", [](VirtualObsLink& link) { link.connect(); link.fail(Kind::unreachable, "x"); }, 0},
      {"connected", [](VirtualObsLink& link) { link.connect(); link.succeed(); }, 1},
      {"refused", [](VirtualObsLink& link) { link.connect(); link.fail(Kind::refused_password, "x"); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualObsLink link;
    c.reach(link);
    const auto attempts = link.attempt_times.size();
    link.feed(obs_command::Disconnect{});

    EXPECT_EQ(link.machine.state(), ObsLinkState::idle);
    EXPECT_EQ(link.closed, c.closes);
    EXPECT_EQ(link.statuses.back(), false) << "said even when nothing was connected";
    // Idle never saw a Connect, so only the Disconnect clears; every other case cleared once at
    // Connect and once at Disconnect.
    EXPECT_EQ(link.cleared, link.attempt_times.empty() ? 1 : 2) << "the table empties at each Connect and Disconnect";
    // Whatever was in flight reports into a round that has passed.
    if (link.attempt_round) {
      // Inputs carrying the round that was in flight before the Disconnect produce no actions at
      // all.
      EXPECT_TRUE(link.feed(input::AttemptFailed{*link.attempt_round, {Kind::unreachable, "late"}}).empty());
      EXPECT_TRUE(link.feed(input::ConnectionEnded{*link.attempt_round, "late"}).empty());
    }
    if (link.retry_round) {
      EXPECT_TRUE(link.feed(input::RetryDue{*link.retry_round}).empty());
    }
    // A request after the Disconnect is only dropped; it must not start an attempt.
    link.feed(request("GetVersion"));
    EXPECT_EQ(link.attempt_times.size(), attempts) << "no attempt after a disconnect";
  }
}

TEST(ObsLinkMachine, RequestsReachObsOnlyWhileConnectedAndNeverStartAnAttempt) {
  VirtualObsLink link;
  link.feed(request("BeforeAnyConnect"));
  link.connect();
  link.feed(request("WhileConnecting"));
  link.succeed();
  link.feed(request("GetVersion"));
  link.lose_connection();
  link.feed(request("WhileWaiting"));

  // Only the request made while connected is forwarded; each of the others writes a "request
  // dropped" line.
  EXPECT_EQ(link.forwarded, std::vector<std::string>{"GetVersion"});
  EXPECT_EQ(link.attempt_times.size(), 1u);
  EXPECT_EQ(link.lines.at(0), "err: [OBS] not connected, request dropped: BeforeAnyConnect");
  EXPECT_EQ(link.lines.at(1), "err: [OBS] not connected, request dropped: WhileConnecting");
  EXPECT_EQ(link.lines.back(), "err: [OBS] not connected, request dropped: WhileWaiting");
}

TEST(ObsLinkMachine, ALateSuccessIsClosedUnusedAndLeavesTheCurrentAttemptAlone) {
  VirtualObsLink link;
  link.connect();
  const auto first_round = *link.attempt_round;
  link.connect();  // new parameters while the first attempt still runs

  // The success of the first round arrives after a second Connect began a new round: it is
  // discarded, not adopted, and the state stays connecting.
  link.feed(input::AttemptSucceeded{first_round, 1});
  EXPECT_EQ(link.discarded, 1);
  EXPECT_EQ(link.adopted, 0);
  EXPECT_TRUE(link.statuses.empty());
  EXPECT_EQ(link.machine.state(), ObsLinkState::connecting);

  link.succeed();
  EXPECT_EQ(link.adopted, 1);
  EXPECT_EQ(link.statuses, std::vector<bool>{true});
}

TEST(ObsLinkMachine, ConnectWhileConnectedLetsTheOldConnectionGoAndSaysSo) {
  VirtualObsLink link;
  link.connect();
  link.succeed();
  // Connecting while connected closes the old connection and emits false before the new attempt.
  link.connect();

  EXPECT_EQ(link.closed, 1);
  EXPECT_EQ(link.statuses, (std::vector<bool>{true, false}));
  EXPECT_EQ(link.machine.state(), ObsLinkState::connecting);
}

TEST(ObsLinkMachine, ReportsEachStateWithTheObsItWants) {
  VirtualObsLink link;
  // Before any Connect the report has an empty host and port 0.
  EXPECT_EQ(link.machine.report(), (ObsLinkReport{ObsLinkState::idle, "", 0}));
  link.connect();
  link.fail(Kind::unreachable, "Connection refused");
  link.wait_out_retry();
  link.succeed();
  link.feed(obs_command::Disconnect{});

  EXPECT_EQ(link.reported_states,
            (std::vector<ObsLinkState>{ObsLinkState::connecting, ObsLinkState::retry_wait, ObsLinkState::connecting,
                                       ObsLinkState::connected, ObsLinkState::idle}));
  // After the Disconnect the report still carries the host and port of the last Connect.
  EXPECT_EQ(link.machine.report(), (ObsLinkReport{ObsLinkState::idle, "127.0.0.1", 4455}));
}

}  // namespace
}  // namespace vornix
