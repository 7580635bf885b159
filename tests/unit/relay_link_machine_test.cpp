// The relay link's decisions on virtual time: the backoff, what each outcome reports, the
// backend's refusals, and the commands in every state.

#include "relay_client/relay_link_machine.hpp"

#include "support/case_names.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using namespace relay_link;
using State = RelayLinkMachine::State;
using duration = std::chrono::steady_clock::duration;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string url = "wss://relay.test";
const std::string relay_url = url + "/user/obs-agent/relay";
const std::string connecting = "out: [Relay] connecting to " + relay_url;
const std::string relay_up = R"(relay-status {"connected":true})";
const std::string relay_down = R"(relay-status {"connected":false})";

std::string authorization_of(const RelayRequest& request) {
  for (const auto& [name, value] : request.headers) {
    if (name == "Authorization") return value;
  }
  return "none";
}

// An action as the tests read it: lines and events as the link's timeline shows them.
std::string describe(const Action& action) {
  struct Describe {
    std::string operator()(const StartAttempt& attempt) const {
      return "attempt " + attempt.request.url + " with " + authorization_of(attempt.request);
    }
    std::string operator()(const WriteLine& line) const {
      return (line.stream == WriteLine::Stream::out ? "out: " : "err: ") + line.text;
    }
    std::string operator()(const EmitEvent& event) const { return event.name + " " + event.payload.dump(); }
    std::string operator()(const StartBackoffWait& wait) const {
      return "wait " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(wait.wait).count()) +
             "ms";
    }
    std::string operator()(const CloseConnection&) const { return "close"; }
    std::string operator()(const SendAgentStatus& status) const { return "send agent_status " + status.status; }
  };
  return std::visit(Describe{}, action);
}

// The machine on a virtual clock: keeps the backoff wait it was told to start, and lets time run
// to its end on request.
class VirtualRelayLink {
 public:
  // The actions the input led to, described.
  std::vector<std::string> feed(Input input) {
    std::vector<std::string> described;
    for (const Action& action : machine_.handle(std::move(input))) {
      if (const auto* wait = std::get_if<StartBackoffWait>(&action)) wait_ends_ = now_ + wait->wait;
      if (std::holds_alternative<StartAttempt>(action)) attempts_at_.push_back(now_);
      described.push_back(describe(action));
    }
    return described;
  }

  // Runs the clock to the end of the pending wait and tells the machine.
  std::vector<std::string> run_to_wait_end() {
    if (!wait_ends_) {
      ADD_FAILURE() << "no wait pending";
      return {};
    }
    now_ = *std::exchange(wait_ends_, std::nullopt);
    return feed(BackoffOver{});
  }

  State state() const { return machine_.state(); }
  bool waiting() const { return wait_ends_.has_value(); }
  duration now() const { return now_; }
  const std::vector<duration>& attempts_at() const { return attempts_at_; }

 private:
  RelayLinkMachine machine_{Backoff{1s, 30s}};
  duration now_{};
  std::optional<duration> wait_ends_;
  std::vector<duration> attempts_at_;
};

relay_command::Connect connect_with(std::string token) { return {url, std::move(token), ""}; }

AttemptFailed refused() { return AttemptFailed{AttemptFailed::Kind::failed, "Connection refused"}; }

// Brings a fresh link into `state`: connecting is one attempt in flight, backoff_wait follows one
// failed attempt.
void bring_to(VirtualRelayLink& link, State state) {
  if (state == State::idle) return;
  link.feed(connect_with("token-A"));
  if (state == State::connected) link.feed(AttemptSucceeded{});
  if (state == State::backoff_wait) link.feed(refused());
  ASSERT_EQ(link.state(), state);
}

TEST(RelayLinkMachine, WaitsOneTwoFourEightSixteenThenThirtySecondsBetweenFailedAttempts) {
  VirtualRelayLink link;
  EXPECT_THAT(link.feed(connect_with("token-A")), ElementsAre(connecting, "attempt " + relay_url + " with Bearer token-A"));
  for (int attempt = 0; attempt < 8; ++attempt) {
    link.feed(refused());
    link.run_to_wait_end();
  }
  EXPECT_EQ(link.attempts_at(), (std::vector<duration>{0s, 1s, 3s, 7s, 15s, 31s, 61s, 91s, 121s}));
}

TEST(RelayLinkMachine, AConnectionThatOpensStartsTheWaitsOver) {
  VirtualRelayLink link;
  link.feed(connect_with("token-A"));
  for (int attempt = 0; attempt < 3; ++attempt) {
    link.feed(refused());
    link.run_to_wait_end();
  }
  ASSERT_EQ(link.now(), 7s);
  link.feed(AttemptSucceeded{});
  EXPECT_THAT(link.feed(ConnectionFailed{"Connection reset by peer"}), Contains("wait 1000ms"));
  link.run_to_wait_end();
  EXPECT_THAT(link.feed(refused()), Contains("wait 2000ms"));
}

TEST(RelayLinkMachine, AConnectStartsTheWaitsOverAndCutsAWaitShort) {
  VirtualRelayLink link;
  link.feed(connect_with("token-A"));
  for (int attempt = 0; attempt < 3; ++attempt) {
    link.feed(refused());
    if (attempt < 2) link.run_to_wait_end();
  }
  ASSERT_EQ(link.now(), 3s);  // waiting 4 s

  EXPECT_THAT(link.feed(connect_with("token-B")), ElementsAre(connecting, "attempt " + relay_url + " with Bearer token-B"));
  EXPECT_EQ(link.attempts_at().back(), 3s);
  EXPECT_THAT(link.feed(refused()), Contains("wait 1000ms"));

  link.run_to_wait_end();
  link.feed(AttemptSucceeded{});
  EXPECT_THAT(link.feed(connect_with("token-C")),
              ElementsAre("close", "out: [Relay] disconnected", relay_down, "wait 1000ms"))
      << "new credentials while connected reconnect after the shortest wait";
  EXPECT_THAT(link.run_to_wait_end(), ElementsAre(connecting, "attempt " + relay_url + " with Bearer token-C"));
}

struct Outcome {
  const char* name;
  State from;  // connecting or connected
  Input input;
  std::vector<std::string> actions;
  State to;
};

void PrintTo(const Outcome& outcome, std::ostream* out) { *out << outcome.name; }

class RelayLinkMachineOutcomeTest : public ::testing::TestWithParam<Outcome> {};

TEST_P(RelayLinkMachineOutcomeTest, ReportsTheOutcomeAndRetriesUnlessTheBackendRefusedTheAgent) {
  VirtualRelayLink link;
  bring_to(link, GetParam().from);

  EXPECT_EQ(link.feed(GetParam().input), GetParam().actions);
  EXPECT_EQ(link.state(), GetParam().to);
  if (GetParam().to == State::idle) {
    EXPECT_FALSE(link.waiting());
    EXPECT_THAT(link.feed(BackoffOver{}), IsEmpty()) << "a late end of a wait starts nothing";
    EXPECT_THAT(link.feed(connect_with("token-B")), Contains(connecting)) << "a Connect starts over";
  }
}

const std::vector<std::string> connection_lost{"out: [Relay] disconnected", relay_down};

std::vector<std::string> plus(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RelayLinkMachineOutcomeTest,
    ::testing::Values(
        Outcome{"opened", State::connecting, AttemptSucceeded{},
                {"out: [Relay] connected", relay_up, "send agent_status disconnected"}, State::connected},
        Outcome{"connect_failed", State::connecting, refused(),
                {"err: [Relay] connect failed: Connection refused", "wait 1000ms"}, State::backoff_wait},
        Outcome{"unbuildable_request", State::connecting,
                AttemptFailed{AttemptFailed::Kind::unbuildable_request, "invalid URL: no host"},
                {"err: [Relay] failed to build request: invalid URL: no host", "wait 1000ms"}, State::backoff_wait},
        // The backend's 403 is reported on every attempt, and retried.
        Outcome{"forbidden", State::connecting, AttemptFailed{AttemptFailed::Kind::forbidden, "403 Forbidden"},
                {"err: [Relay] connect rejected: 403 Forbidden", R"(relay-error {"code":403,"reason":"unauthorized"})",
                 "wait 1000ms"},
                State::backoff_wait},
        // An expired or revoked token: retrying with it cannot help.
        Outcome{"unauthorized", State::connecting,
                AttemptFailed{AttemptFailed::Kind::unauthorized, "401 Unauthorized"},
                {"err: [Relay] connect rejected: 401 Unauthorized", R"(relay-error {"code":401,"reason":"unauthorized"})"},
                State::idle},
        Outcome{"version_too_old", State::connected, ClosedByServer{4000},
                plus({"err: [Relay] closed: version too old (4000)", R"(relay-error {"code":4000,"reason":"version_too_old"})"},
                     connection_lost),
                State::idle},
        Outcome{"version_blocked", State::connected, ClosedByServer{4001},
                plus({"err: [Relay] closed: version blocked (4001)", R"(relay-error {"code":4001,"reason":"version_blocked"})"},
                     connection_lost),
                State::idle},
        Outcome{"auth_failed", State::connected, ClosedByServer{1008},
                plus({"err: [Relay] closed: auth failed (1008)", R"(relay-error {"code":1008,"reason":"auth_failed"})"},
                     connection_lost),
                State::idle},
        Outcome{"normal_close", State::connected, ClosedByServer{1000}, plus(connection_lost, {"wait 1000ms"}),
                State::backoff_wait},
        Outcome{"another_private_code", State::connected, ClosedByServer{4002},
                plus(connection_lost, {"wait 1000ms"}), State::backoff_wait},
        Outcome{"close_without_code", State::connected, ClosedByServer{std::nullopt},
                plus(connection_lost, {"wait 1000ms"}), State::backoff_wait},
        Outcome{"connection_failed", State::connected, ConnectionFailed{"write timed out"},
                plus({"err: [Relay] error: write timed out"}, plus(connection_lost, {"wait 1000ms"})),
                State::backoff_wait},
        Outcome{"message_too_large", State::connected, MessageTooLarge{},
                plus({"err: [Relay] message over 1 MiB dropped; reconnecting"}, plus(connection_lost, {"wait 1000ms"})),
                State::backoff_wait}),
    [](const auto& test) { return std::string{test.param.name}; });

struct DisconnectCase {
  const char* name;
  State from;
  std::vector<std::string> actions;
};

void PrintTo(const DisconnectCase& disconnect, std::ostream* out) { *out << disconnect.name; }

class RelayLinkMachineDisconnectTest : public ::testing::TestWithParam<DisconnectCase> {};

TEST_P(RelayLinkMachineDisconnectTest, StaysAwayUntilTheNextConnect) {
  VirtualRelayLink link;
  bring_to(link, GetParam().from);

  EXPECT_EQ(link.feed(relay_command::Disconnect{}), GetParam().actions);
  // What may still arrive from before the Disconnect: the attempt's outcome, the end of the wait.
  if (link.state() == State::connecting) {
    EXPECT_THAT(link.feed(AttemptSucceeded{}), ElementsAre("close")) << "the connection comes too late";
  }
  if (link.waiting()) {
    EXPECT_THAT(link.run_to_wait_end(), IsEmpty());
  }

  EXPECT_EQ(link.state(), State::idle);
  EXPECT_THAT(link.feed(connect_with("token-B")), Contains(connecting));
}

INSTANTIATE_TEST_SUITE_P(
    States, RelayLinkMachineDisconnectTest,
    ::testing::Values(DisconnectCase{"idle", State::idle, {}},
                      DisconnectCase{"connecting", State::connecting, {}},
                      DisconnectCase{"connected", State::connected, plus({"close"}, connection_lost)},
                      DisconnectCase{"backoff_wait", State::backoff_wait, {}}),
    [](const auto& test) { return std::string{test.param.name}; });

TEST(RelayLinkMachine, NewCredentialsDuringAnAttemptAreTriedAsSoonAsItEnds) {
  VirtualRelayLink link;
  link.feed(connect_with("token-A"));
  EXPECT_THAT(link.feed(connect_with("token-B")), IsEmpty());
  EXPECT_THAT(link.feed(AttemptSucceeded{}), ElementsAre("close", connecting, "attempt " + relay_url + " with Bearer token-B"));

  EXPECT_THAT(link.feed(connect_with("token-C")), IsEmpty());
  EXPECT_THAT(link.feed(refused()), ElementsAre(connecting, "attempt " + relay_url + " with Bearer token-C"))
      << "the failure of an attempt nobody wants any more is no news";
}

struct ObsStatusCase {
  const char* name;
  State when;
  std::vector<std::string> actions;  // at once, when the status arrives
};

void PrintTo(const ObsStatusCase& status, std::ostream* out) { *out << status.name; }

class RelayLinkMachineStatusTest : public ::testing::TestWithParam<ObsStatusCase> {};

TEST_P(RelayLinkMachineStatusTest, KeepsTheLatestObsStatusForEveryNewConnection) {
  VirtualRelayLink link;
  bring_to(link, GetParam().when);

  EXPECT_EQ(link.feed(ObsState{true}), GetParam().actions);

  // The next connection opens with it, wherever the link goes from here.
  if (link.state() == State::connected) link.feed(ConnectionFailed{"Connection reset by peer"});
  if (link.state() == State::backoff_wait) link.run_to_wait_end();
  if (link.state() == State::idle) link.feed(connect_with("token-A"));
  EXPECT_THAT(link.feed(AttemptSucceeded{}), ElementsAre("out: [Relay] connected", relay_up, "send agent_status connected"));
}

INSTANTIATE_TEST_SUITE_P(
    States, RelayLinkMachineStatusTest,
    ::testing::Values(ObsStatusCase{"idle", State::idle, {}}, ObsStatusCase{"connecting", State::connecting, {}},
                      ObsStatusCase{"connected", State::connected, {"send agent_status connected"}},
                      ObsStatusCase{"backoff_wait", State::backoff_wait, {}}),
    [](const auto& test) { return std::string{test.param.name}; });

}  // namespace
}  // namespace vornix
