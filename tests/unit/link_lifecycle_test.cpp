// The life both links share, on a virtual clock, run once with each protocol's own setbacks: the
// backoff, the outage line, late reports from rounds the link has left, Disconnect and Recheck in
// every state, and the setbacks that stop a link.

#include "link/link_lifecycle.hpp"
#include "obs_client/obs_link_protocol.hpp"
#include "relay_client/relay_link_protocol.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using duration = std::chrono::steady_clock::duration;

// What each protocol contributes to the table: a target that names itself, a failure worth
// retrying, one that stops the link, and a lost connection, with the lines they make.
template <class Protocol>
struct Samples;

// The OBS samples carry the target's name in the password field. That way an attempt is described
// as "attempt <name>", and the tests can tell which Connect started it.
template <>
struct Samples<ObsLinkProtocol> {
  static obs_command::Connect target(std::string name) { return {"127.0.0.1", 4455, std::move(name)}; }
  static std::string name_of(const obs_command::Connect& target) { return target.password; }
  static ObsAttemptFailure unreachable(std::string why) {
    return {ObsAttemptFailure::Kind::unreachable, std::move(why)};
  }
  static std::string unreachable_line(const std::string& why) { return "[OBS] connect failed: " + why; }
  // A refused password is the OBS setback that stops the link.
  static ObsAttemptFailure refusal() { return {ObsAttemptFailure::Kind::refused_password, "OBS refused the password"}; }
  static ReadEnd loss() { return {ReadEnd::Kind::failed, std::nullopt, "End of file"}; }
  static constexpr const char* loss_line = "[OBS] connection lost (End of file); reconnecting";
};

// The relay samples keep the name in the access token field. A 401 is their setback that stops the
// link, and their loss line, unlike OBS's, does not say "reconnecting".
template <>
struct Samples<RelayLinkProtocol> {
  static relay_command::Connect target(std::string name) { return {"wss://relay.test", std::move(name), ""}; }
  static std::string name_of(const relay_command::Connect& target) { return target.access_token; }
  static RelayOpenFailure unreachable(std::string why) { return {RelayOpenFailure::Kind::failed, std::move(why)}; }
  static std::string unreachable_line(const std::string& why) { return "[Relay] connect failed: " + why; }
  static RelayOpenFailure refusal() { return {RelayOpenFailure::Kind::unauthorized, "401 Unauthorized"}; }
  static ReadEnd loss() { return {ReadEnd::Kind::failed, std::nullopt, "Connection reset by peer"}; }
  static constexpr const char* loss_line = "[Relay] error: Connection reset by peer";
};

// Indexes by the enum's value, so the array must list the states in LinkState's order and match
// their count.
const char* state_name(LinkState state) {
  static constexpr const char* names[] = {"idle", "connecting", "connected", "waiting", "stopped"};
  return names[static_cast<int>(state)];
}

// The lifecycle on a virtual clock: remembers the round of the attempt in flight and of the wait,
// lets time run to the wait's end, and describes every action as a word or a line.
template <class Protocol>
class VirtualLink {
 public:
  using Lifecycle = LinkLifecycle<Protocol>;
  using Sample = Samples<Protocol>;

  // Every input goes through here, so describing the actions also records rounds, wait ends and
  // attempt times. The words come back in the order the lifecycle gave the actions.
  std::vector<std::string> feed(typename Lifecycle::Input input) {
    std::vector<std::string> described;
    for (const auto& action : lifecycle.on(std::move(input))) described.push_back(describe(action));
    return described;
  }

  std::vector<std::string> connect(std::string name) { return feed(typename Lifecycle::Connect{Sample::target(name)}); }
  std::vector<std::string> disconnect() { return feed(typename Lifecycle::Disconnect{}); }
  // Reports success for the latest attempt's round. value() throws if no attempt was ever started,
  // and the test then fails.
  std::vector<std::string> succeed() { return feed(typename Lifecycle::AttemptSucceeded{attempt_round.value()}); }
  std::vector<std::string> fail(const typename Protocol::AttemptFailure& failure) {
    // The failure passes through the protocol's own judge, so the lifecycle receives that
    // protocol's setback and line.
    return feed(typename Lifecycle::AttemptFailed{attempt_round.value(), Protocol::judge(failure)});
  }
  std::vector<std::string> fail_unreachable(std::string why = "Connection refused") {
    return fail(Sample::unreachable(std::move(why)));
  }
  std::vector<std::string> lose_connection() {
    // A connection ends in the round of the attempt that made it.
    return feed(typename Lifecycle::ConnectionEnded{attempt_round.value(), Protocol::judge(Sample::loss())});
  }
  std::vector<std::string> lose_unanswered_connection() {
    // The trailing true marks a connection that ended without answering a proof. The lifecycle
    // then retries at once instead of waiting.
    return feed(typename Lifecycle::ConnectionEnded{attempt_round.value(), Protocol::judge(Sample::loss()), true});
  }
  std::vector<std::string> recheck() { return feed(typename Lifecycle::Recheck{}); }
  // Moves the virtual clock to the end of the pending wait and reports the wait over in its round.
  // value() throws when no wait is pending.
  std::vector<std::string> wait_out() {
    now = wait_ends.value();
    wait_ends.reset();
    return feed(typename Lifecycle::WaitOver{wait_round.value()});
  }

  // Brings a fresh link into `state`.
  void bring_to(LinkState state) {
    // Each non-idle state is reached from one Connect named "first": connecting by that alone,
    // connected by a success, waiting by an unreachable failure, and stopped by a refusal.
    if (state == LinkState::idle) return;
    connect("first");
    if (state == LinkState::connected) succeed();
    if (state == LinkState::waiting) fail_unreachable();
    if (state == LinkState::stopped) fail(Sample::refusal());
    // A fatal assertion here only leaves this helper, so the caller's test goes on, though the
    // mismatch is still recorded as a failure.
    ASSERT_EQ(lifecycle.state(), state);
  }

  // Waits start at 1s, double with each further failure and stop growing at 30s, as the retry
  // test's attempt times show.
  Lifecycle lifecycle{Backoff{1s, 30s}};
  duration now{};
  // Holds only the latest attempt's round, so a test that wants to report into an older round
  // saves it first.
  std::optional<std::uint64_t> attempt_round;
  std::vector<duration> attempt_times;
  std::optional<duration> wait_ends;
  std::optional<std::uint64_t> wait_round;

 private:
  // Any action not matched by an earlier branch falls through to "disconnected". A new kind of
  // action needs its own branch, or it will read as a disconnect.
  std::string describe(const typename Lifecycle::Action& action) {
    if (const auto* start = std::get_if<typename Lifecycle::StartAttempt>(&action)) {
      attempt_round = start->round;
      attempt_times.push_back(now);
      return "attempt " + Sample::name_of(start->target);
    }
    if (const auto* wait = std::get_if<typename Lifecycle::StartWait>(&action)) {
      wait_round = wait->round;
      // A wait's end is fixed when the wait starts, from the virtual time then. The delay is shown
      // in whole milliseconds, so 1s reads "wait 1000ms".
      wait_ends = now + wait->delay;
      return "wait " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(wait->delay).count()) +
             "ms";
    }
    if (const auto* entered = std::get_if<typename Lifecycle::Entered>(&action)) {
      return std::string{"enter "} + state_name(entered->state);
    }
    if (const auto* line = std::get_if<typename Lifecycle::WriteFailure>(&action)) return "err: " + line->text;
    if (std::holds_alternative<typename Lifecycle::Tell>(action)) return "tell";
    if (std::holds_alternative<typename Lifecycle::AdoptConnection>(action)) return "adopt";
    if (std::holds_alternative<typename Lifecycle::DiscardConnection>(action)) return "discard";
    if (std::holds_alternative<typename Lifecycle::CloseConnection>(action)) return "close";
    if (std::holds_alternative<typename Lifecycle::ProveConnection>(action)) return "prove";
    if (std::holds_alternative<typename Lifecycle::Connected>(action)) return "connected";
    return "disconnected";
  }
};

template <class Protocol>
class LinkLifecycleTest : public ::testing::Test {
 protected:
  using Sample = Samples<Protocol>;
  VirtualLink<Protocol> link;
};

using Protocols = ::testing::Types<ObsLinkProtocol, RelayLinkProtocol>;

// Names the typed instances Obs and Relay instead of by index.
class ProtocolNames {
 public:
  template <class Protocol>
  static std::string GetName(int) {
    return std::is_same_v<Protocol, ObsLinkProtocol> ? "Obs" : "Relay";
  }
};

TYPED_TEST_SUITE(LinkLifecycleTest, Protocols, ProtocolNames);

TYPED_TEST(LinkLifecycleTest, RetriesWithAGrowingWaitAndWritesTheOutageOnce) {
  auto& link = this->link;
  EXPECT_THAT(link.connect("first"), ElementsAre("attempt first", "enter connecting"));
  EXPECT_THAT(link.fail_unreachable(),
              ElementsAre("err: " + TestFixture::Sample::unreachable_line("Connection refused"), "wait 1000ms",
                          "enter waiting"));
  // Seven more rounds of the same outage, each failing for the same reason, write no further line.
  for (int failure = 0; failure < 7; ++failure) {
    EXPECT_THAT(link.wait_out(), ElementsAre("attempt first", "enter connecting"));
    EXPECT_THAT(link.fail_unreachable(), Not(Contains(::testing::StartsWith("err: ")))) << "once per outage";
  }
  link.wait_out();
  // The waits run 1, 2, 4, 8 and 16 seconds, then 32 is cut to 30 for the rest. So the nine
  // attempts fall at the running sums 0, 1, 3, 7, 15, 31, 61, 91 and 121.
  EXPECT_EQ(link.attempt_times, (std::vector<duration>{0s, 1s, 3s, 7s, 15s, 31s, 61s, 91s, 121s}));
}

// A change of reason writes a new line. A success ends the outage, so the loss writes its line,
// and the next "timed out" is written again even though it matches the last reason written.
TYPED_TEST(LinkLifecycleTest, WritesTheOutageLineAgainWhenTheReasonChangesOrANewOutageStarts) {
  auto& link = this->link;
  using Sample = typename TestFixture::Sample;
  std::vector<std::string> lines;
  const auto keep_lines = [&lines](const std::vector<std::string>& actions) {
    for (const auto& action : actions) {
      if (action.starts_with("err: ")) lines.push_back(action);
    }
  };
  link.connect("first");
  keep_lines(link.fail_unreachable("Connection refused"));
  link.wait_out();
  keep_lines(link.fail_unreachable("Connection refused"));
  link.wait_out();
  keep_lines(link.fail_unreachable("timed out"));
  link.wait_out();
  link.succeed();
  keep_lines(link.lose_connection());
  link.wait_out();
  keep_lines(link.fail_unreachable("timed out"));

  EXPECT_EQ(lines, (std::vector<std::string>{"err: " + Sample::unreachable_line("Connection refused"),
                                             "err: " + Sample::unreachable_line("timed out"),
                                             std::string{"err: "} + Sample::loss_line,
                                             "err: " + Sample::unreachable_line("timed out")}));
}

TYPED_TEST(LinkLifecycleTest, ASuccessOrANewConnectStartsTheBackoffOver) {
  auto& link = this->link;
  link.connect("first");
  for (int failure = 0; failure < 3; ++failure) {
    link.fail_unreachable();
    link.wait_out();
  }
  EXPECT_THAT(link.succeed(), ElementsAre("adopt", "connected", "enter connected"));
  EXPECT_THAT(link.lose_connection(), ElementsAre(std::string{"err: "} + TestFixture::Sample::loss_line, "close",
                                                  "disconnected", "wait 1000ms", "enter waiting"))
      << "back after the first wait, not the fourth";
  link.wait_out();
  // The second failure of the new outage waits 2s, the next step of the backoff that started over.
  EXPECT_THAT(link.fail_unreachable(), Contains("wait 2000ms"));

  // A Connect cuts the wait short and starts the waits over.
  EXPECT_THAT(link.connect("second"), ElementsAre("attempt second", "enter connecting"));
  EXPECT_THAT(link.fail_unreachable(), Contains("wait 1000ms"));
}

TYPED_TEST(LinkLifecycleTest, ASetbackThatStopsTheLinkHoldsItUntilTheNextConnect) {
  auto& link = this->link;
  link.connect("first");
  const auto stopped = link.fail(TestFixture::Sample::refusal());
  EXPECT_THAT(stopped, Contains("enter stopped"));
  // A stopped link schedules no wait, so no attempt follows until the next Connect.
  EXPECT_THAT(stopped, Not(Contains(::testing::StartsWith("wait"))));
  EXPECT_THAT(stopped, Contains(::testing::StartsWith("err: "))) << "said even in the middle of an outage";

  EXPECT_THAT(link.connect("second"), ElementsAre("attempt second", "enter connecting"));
}

// Only a connected link has a connection to close; in every other state, Disconnect just enters
// idle. After that, every report from the old round is ignored, except that a late success has its
// connection discarded.
TYPED_TEST(LinkLifecycleTest, DisconnectInEveryStateLeavesTheLinkIdleAndLateReportsChangeNothing) {
  struct Case {
    LinkState from;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {LinkState::idle, {"enter idle"}},
      {LinkState::connecting, {"enter idle"}},
      {LinkState::connected, {"close", "disconnected", "enter idle"}},
      {LinkState::waiting, {"enter idle"}},
      {LinkState::stopped, {"enter idle"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(state_name(c.from));
    VirtualLink<TypeParam> link;
    link.bring_to(c.from);
    EXPECT_EQ(link.disconnect(), c.actions);

    // Whatever was in flight reports into a round that has passed.
    if (link.attempt_round) {
      EXPECT_THAT(link.succeed(), ElementsAre("discard")) << "a connection that comes too late is closed unused";
      EXPECT_THAT(link.fail_unreachable(), IsEmpty());
      EXPECT_THAT(link.lose_connection(), IsEmpty());
    }
    if (link.wait_round) EXPECT_THAT(link.wait_out(), IsEmpty());
    EXPECT_EQ(link.lifecycle.state(), LinkState::idle);
    // The one attempt counted is the Connect that brought the link to its state; idle never had
    // one.
    EXPECT_EQ(link.attempt_times.size(), c.from == LinkState::idle ? 0u : 1u) << "no attempt after a Disconnect";
  }
}

// Recheck does nothing when idle or stopped, sends a proof over a live connection, and from
// connecting or waiting starts a new attempt at once.
TYPED_TEST(LinkLifecycleTest, ARecheckProvesTheConnectionOrTriesAtOnceWithTheBackoffStartedOver) {
  struct Case {
    LinkState from;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {LinkState::idle, {}},
      {LinkState::connecting, {"attempt first", "enter connecting"}},
      {LinkState::connected, {"prove"}},
      {LinkState::waiting, {"attempt first", "enter connecting"}},
      {LinkState::stopped, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(state_name(c.from));
    VirtualLink<TypeParam> link;
    link.bring_to(c.from);
    const auto rounds_before = link.attempt_times.size();
    EXPECT_EQ(link.recheck(), c.actions);
    if (c.from != LinkState::connecting && c.from != LinkState::waiting) {
      EXPECT_EQ(link.attempt_times.size(), rounds_before);
      continue;
    }
    // The attempt overtaken, or the wait cut short, reports into a round that has passed.
    EXPECT_THAT(link.feed(typename LinkLifecycle<TypeParam>::WaitOver{link.wait_round.value_or(0)}), IsEmpty());
    EXPECT_THAT(link.fail_unreachable(), Contains("wait 1000ms")) << "the backoff starts over";
  }
}

// After a Recheck has sent a proof, a connection that ends unanswered is retried without a wait.
// The next loss, with no proof outstanding, waits 1s as usual.
TYPED_TEST(LinkLifecycleTest, AConnectionThatDoesNotAnswerItsProofIsTriedAgainAtOnce) {
  auto& link = this->link;
  link.connect("first");
  link.succeed();
  link.recheck();
  EXPECT_THAT(link.lose_unanswered_connection(),
              ElementsAre(std::string{"err: "} + TestFixture::Sample::loss_line, "close", "disconnected",
                          "attempt first", "enter connecting"));
  link.succeed();
  EXPECT_THAT(link.lose_connection(), Contains("wait 1000ms")) << "any other loss waits as before";
}

// A second Connect while the first attempt is in flight moves to a new round. The first round's
// late success is discarded, and the link stays connecting for the second.
TYPED_TEST(LinkLifecycleTest, ANewConnectLeavesTheAttemptOrConnectionOfTheOldOneBehind) {
  auto& link = this->link;
  link.connect("first");
  const auto first_round = *link.attempt_round;
  EXPECT_THAT(link.connect("second"), ElementsAre("attempt second", "enter connecting"));
  EXPECT_THAT(link.feed(typename LinkLifecycle<TypeParam>::AttemptSucceeded{first_round}), ElementsAre("discard"));
  EXPECT_EQ(link.lifecycle.state(), LinkState::connecting);

  link.succeed();
  // From connected, a new Connect closes the old connection before attempting the new target, and
  // target() then returns the new one.
  EXPECT_THAT(link.connect("third"), ElementsAre("close", "disconnected", "attempt third", "enter connecting"));
  EXPECT_EQ(TestFixture::Sample::name_of(*link.lifecycle.target()), "third");
}

}  // namespace
}  // namespace vornix
