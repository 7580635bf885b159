/*
 * Tests the relay hub. The hub accepts agent connections authenticated by session access tokens
 * and checks their versions. It pings agents, forwards OBS requests and hands back their answers,
 * and ends connections when a session is revoked, refreshed or expires. RelayHubTest wires a
 * seeded account directory and a session registry to a hub on a ManualDelayedCalls clock, so
 * timers fire only when a test advances it. RecordingAgentLink stands in for each socket and keeps
 * what the hub sends. The subclasses only change the settings or the token lifetime passed to the
 * fixture constructor.
 */
#include "relay_hub.hpp"

#include "seeded_accounts.hpp"
#include "unit/manual_delayed_calls.hpp"
#include "unit/recording_agent_link.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace vornix::dev_backend {
namespace {

using namespace std::chrono_literals;
using testing::ManualDelayedCalls;
using testing::RecordingAgentLink;

// Sets minimum version 1.0.0 and blocks 1.0.1, so connect's default version 1.0.2 is accepted. The
// empty API key lets any key through. The 10s answer limit and 5s refresh grace are the thresholds
// the timing tests step across.
RelaySettings test_settings() {
  return RelaySettings{
      .api_key = "",
      .versions = VersionPolicy{AgentVersion::parse("1.0.0"), {*AgentVersion::parse("1.0.1")}},
      .ping_interval = 30s,
      .announcement = std::nullopt,
      .refresh_grace = 5s,
      .answer_limit = 10s,
  };
}

class RelayHubTest : public ::testing::Test {
 protected:
  // The hub takes accounts, sessions, clock and log, all declared before it and so built first.
  // Without a token_lifetime, tokens here never expire with time.
  explicit RelayHubTest(RelaySettings settings = test_settings(),
                        std::optional<std::chrono::milliseconds> token_lifetime = std::nullopt)
      : sessions{clock, token_lifetime}, hub{std::move(settings), accounts, sessions, clock, log} {}

  // Attaches a fresh recording link with a bearer header. The test keeps its own pointer, so it
  // can inspect whatever the hub did to the link, including a refusal.
  std::shared_ptr<RecordingAgentLink> connect(const std::string& access_token,
                                              const std::string& version = "1.0.2") {
    auto link = std::make_shared<RecordingAgentLink>();
    hub.attach(link, AgentHello{"Bearer " + access_token, version});
    return link;
  }

  // Sends a GetVersion request for `user` and keeps what comes of it in `answers`.
  std::string request_for(const Account& user) {
    // On success, send_obs_request returns the correlation id the agent must echo back.
    const auto sent = hub.send_obs_request(
        user, "GetVersion", nlohmann::json{},
        [this](std::optional<nlohmann::json> answer) { answers.push_back(std::move(answer)); });
    EXPECT_TRUE(sent.has_value());
    return sent ? *sent : std::string{};
  }

  // Builds the agent's answer. The callback receives this whole object, not just responseData.
  static std::string query_response(const std::string& correlation_id) {
    return nlohmann::json{{"correlationId", correlation_id},
                          {"responseData", {{"obsVersion", "29.0.2"}}},
                          {"type", "query_response"}}
        .dump();
  }

  const AccountDirectory accounts = seeded_accounts("demo-password");
  // These references point into accounts, which is declared first and so already filled.
  const Account& demo = *accounts.find_by_email(demo_email);
  const Account& alice = *accounts.find_by_email("alice@vornix.test");
  ManualDelayedCalls clock;
  SessionRegistry sessions{clock};
  std::ostringstream log_text;
  // Hub log output collects in log_text, which the tests search to make sure keys and tokens never
  // appear in it.
  EventLog log{log_text};
  RelayHub hub;
  std::vector<std::optional<nlohmann::json>> answers;
};

TEST_F(RelayHubTest, AcceptsAnyApiKeyWhenNoneIsConfigured) {
  EXPECT_TRUE(hub.accepts_api_key(""));
  EXPECT_TRUE(hub.accepts_api_key("anything"));
}

class RelayHubWithApiKeyTest : public RelayHubTest {
 protected:
  static RelaySettings with_key() {
    RelaySettings settings = test_settings();
    settings.api_key = "expected-key";
    return settings;
  }
  RelayHubWithApiKeyTest() : RelayHubTest{with_key()} {}
};

// Only an exact match passes: an empty key, a prefix, an extended key and a case change are all
// refused.
TEST_F(RelayHubWithApiKeyTest, AcceptsOnlyTheConfiguredApiKeyExactly) {
  EXPECT_TRUE(hub.accepts_api_key("expected-key"));
  for (const char* wrong : {"", "expected-ke", "expected-key2", "EXPECTED-KEY"}) {
    EXPECT_FALSE(hub.accepts_api_key(wrong)) << wrong;
  }
  EXPECT_EQ(log_text.str().find("expected-key"), std::string::npos);
}

// Tries an unknown token, an empty header, a valid access token under the wrong scheme, and a
// refresh token in place of an access token. Each must be closed with auth_failed.
TEST_F(RelayHubTest, ClosesWith1008AnAgentWhoseTokenIsNotAccepted) {
  const TokenPair tokens = sessions.open(demo.id);
  for (const std::string& authorization :
       {std::string{"Bearer not-a-token"}, std::string{""}, "Basic " + tokens.access_token,
        "Bearer " + tokens.refresh_token}) {
    auto link = std::make_shared<RecordingAgentLink>();
    hub.attach(link, AgentHello{authorization, "1.0.2"});

    ASSERT_EQ(link->closes.size(), 1u) << authorization;
    EXPECT_EQ(link->closes[0].code, close_code::auth_failed);
  }
  EXPECT_FALSE(hub.report(demo).connected);
}

// 0.9.9 is below the 1.0.0 minimum and 1.0.1 is on the blocked list, and each refusal gets its own
// close code.
TEST_F(RelayHubTest, ClosesOldAndBlockedAgentsWithTheirCodes) {
  const TokenPair tokens = sessions.open(demo.id);

  const auto old = connect(tokens.access_token, "0.9.9");
  const auto blocked = connect(tokens.access_token, "1.0.1");

  ASSERT_EQ(old->closes.size(), 1u);
  EXPECT_EQ(old->closes[0].code, close_code::version_too_old);
  ASSERT_EQ(blocked->closes.size(), 1u);
  EXPECT_EQ(blocked->closes[0].code, close_code::version_blocked);
  EXPECT_FALSE(hub.report(demo).connected);
}

TEST_F(RelayHubTest, KeepsAnAcceptedAgentAndSendsNothingUnasked) {
  const TokenPair tokens = sessions.open(demo.id);

  const auto link = connect(tokens.access_token);

  EXPECT_TRUE(link->closes.empty());
  EXPECT_TRUE(link->messages.empty());
  const AgentReport report = hub.report(demo);
  EXPECT_TRUE(report.connected);
  EXPECT_EQ(report.agent_version, "1.0.2");
  EXPECT_EQ(report.last_status, std::nullopt);
  // The access token must not be written to the log.
  EXPECT_EQ(log_text.str().find(tokens.access_token), std::string::npos);
}

class RelayHubAnnouncingTest : public RelayHubTest {
 protected:
  static RelaySettings announcing() {
    RelaySettings settings = test_settings();
    settings.announcement =
        nlohmann::json{{"type", "version_available"}, {"latest_version", "1.1.0"}};
    return settings;
  }
  RelayHubAnnouncingTest() : RelayHubTest{announcing()} {}
};

// "0.1" is below the minimum and is refused before any announcement. The accepted agent receives
// the announcement as its only message.
TEST_F(RelayHubAnnouncingTest, AnnouncesTheVersionToEachAcceptedAgentOnly) {
  const TokenPair tokens = sessions.open(demo.id);

  const auto refused = connect(tokens.access_token, "0.1");
  const auto accepted = connect(tokens.access_token);

  EXPECT_TRUE(refused->messages.empty());
  EXPECT_EQ(
      accepted->messages,
      (std::vector<nlohmann::json>{{{"type", "version_available"}, {"latest_version", "1.1.0"}}}));
}

// A user has one agent at a time, and the earlier link is closed with the normal code.
TEST_F(RelayHubTest, ANewConnectionOfTheSameUserReplacesTheEarlierOne) {
  const TokenPair tokens = sessions.open(demo.id);
  const auto earlier = connect(tokens.access_token);

  const auto later = connect(tokens.access_token);

  ASSERT_EQ(earlier->closes.size(), 1u);
  EXPECT_EQ(earlier->closes[0].code, close_code::normal);
  EXPECT_TRUE(later->closes.empty());
  // The replaced link is no longer heard, and its end does not end the new one.
  hub.receive(*earlier, R"({"status":"connected","type":"agent_status"})");
  hub.detach(*earlier);
  EXPECT_TRUE(hub.report(demo).connected);
  EXPECT_EQ(hub.report(demo).last_status, std::nullopt);
}

TEST_F(RelayHubTest, SignOutClosesTheAgentWith1008AtOnce) {
  const TokenPair tokens = sessions.open(demo.id);
  const TokenPair other_session = sessions.open(alice.id);
  const auto link = connect(tokens.access_token);
  const auto other = connect(other_session.access_token);

  // Revoking closes the link at once, with no clock advance needed, and leaves the other user's
  // agent alone.
  sessions.revoke(tokens.access_token);

  ASSERT_EQ(link->closes.size(), 1u);
  EXPECT_EQ(link->closes[0].code, close_code::auth_failed);
  EXPECT_FALSE(hub.report(demo).connected);
  EXPECT_TRUE(other->closes.empty());
}

// The refresh grace is 5s: at 4999ms the old link is still open, and at exactly 5000ms it is
// closed.
TEST_F(RelayHubTest, ARefreshClosesTheOldTokensAgentWith1008OnlyAfterTheGrace) {
  const TokenPair tokens = sessions.open(demo.id);
  const auto link = connect(tokens.access_token);

  ASSERT_TRUE(sessions.refresh(tokens.refresh_token).has_value());
  clock.advance(4999ms);
  EXPECT_TRUE(link->closes.empty());

  clock.advance(1ms);
  ASSERT_EQ(link->closes.size(), 1u);
  EXPECT_EQ(link->closes[0].code, close_code::auth_failed);
  EXPECT_FALSE(hub.report(demo).connected);
}

TEST_F(RelayHubTest, AnAgentThatReconnectsWithTheRefreshedTokenStays) {
  const TokenPair tokens = sessions.open(demo.id);
  const auto old_link = connect(tokens.access_token);
  const auto renewed = sessions.refresh(tokens.refresh_token);
  ASSERT_TRUE(renewed.has_value());

  // After a refresh the old access token is refused at once for new connections, even while the
  // existing link waits out its grace.
  EXPECT_EQ(connect(tokens.access_token)->closes.at(0).code, close_code::auth_failed);
  const auto new_link = connect(renewed->access_token);
  // The link using the renewed token replaced the old one, so the grace timer firing at 5s leaves
  // it open.
  clock.advance(5s);

  EXPECT_TRUE(new_link->closes.empty());
  EXPECT_TRUE(hub.report(demo).connected);
}

class RelayHubWithTokenLifetimeTest : public RelayHubTest {
 protected:
  RelayHubWithTokenLifetimeTest() : RelayHubTest{test_settings(), 10min} {}
};

// Demo's token is issued at 0 and expires at 10min. Alice's is issued at 1min, so it outlives
// demo's by a minute.
TEST_F(RelayHubWithTokenLifetimeTest, ClosesTheAgentWith1008WhenItsAccessTokenExpires) {
  const TokenPair tokens = sessions.open(demo.id);
  const auto link = connect(tokens.access_token);
  clock.advance(1min);
  const auto other = connect(sessions.open(alice.id).access_token);

  // The clock reaches 1min plus 9min minus 1ms, which is one millisecond before demo's expiry.
  clock.advance(9min - 1ms);
  EXPECT_TRUE(link->closes.empty());
  clock.advance(1ms);

  ASSERT_EQ(link->closes.size(), 1u);
  EXPECT_EQ(link->closes[0].code, close_code::auth_failed);
  EXPECT_FALSE(hub.report(demo).connected);
  EXPECT_TRUE(other->closes.empty());
  // An expired access token is also refused for any new connection.
  EXPECT_EQ(connect(tokens.access_token)->closes.at(0).code, close_code::auth_failed);
}

TEST_F(RelayHubWithTokenLifetimeTest, AnAgentThatRefreshesAfterExpiryConnectsAgain) {
  const TokenPair tokens = sessions.open(demo.id);
  connect(tokens.access_token);
  clock.advance(10min);

  // The refresh token still works after the access token has expired. The renewed token lives
  // until 20min, so the link is still open at 10min5s.
  const auto renewed = sessions.refresh(tokens.refresh_token);
  ASSERT_TRUE(renewed.has_value());
  const auto link = connect(renewed->access_token);
  clock.advance(5s);

  EXPECT_TRUE(link->closes.empty());
  EXPECT_TRUE(hub.report(demo).connected);
}

// The interval is 30s. After 29s nothing has been sent. Advancing 31s more reaches 60s, which
// covers two ticks, and each tick sends a ping frame and a {"type":"ping"} message to both agents.
TEST_F(RelayHubTest, PingsEveryConnectedAgentWithAFrameAndAMessageAtEachInterval) {
  const auto link = connect(sessions.open(demo.id).access_token);
  const auto other = connect(sessions.open(alice.id).access_token);

  clock.advance(29s);
  EXPECT_EQ(link->ping_frames, 0);
  clock.advance(31s);

  EXPECT_EQ(link->ping_frames, 2);
  EXPECT_EQ(other->ping_frames, 2);
  EXPECT_EQ(link->messages, std::vector<nlohmann::json>(2, {{"type", "ping"}}));
}

class RelayHubWithoutPingsTest : public RelayHubTest {
 protected:
  static RelaySettings without_pings() {
    RelaySettings settings = test_settings();
    settings.ping_interval = 0ms;
    return settings;
  }
  RelayHubWithoutPingsTest() : RelayHubTest{without_pings()} {}
};

// A zero interval disables pinging altogether.
TEST_F(RelayHubWithoutPingsTest, SendsNoPingsWhenTheIntervalIsZero) {
  const auto link = connect(sessions.open(demo.id).access_token);

  clock.advance(1h);

  EXPECT_EQ(link->ping_frames, 0);
  EXPECT_TRUE(link->messages.empty());
}

TEST_F(RelayHubTest, SendsAnObsRequestAndHandsBackItsAnswerOnce) {
  const auto link = connect(sessions.open(demo.id).access_token);

  const auto sent = hub.send_obs_request(
      demo, "GetSceneList", nlohmann::json{{"detail", true}},
      [this](std::optional<nlohmann::json> answer) { answers.push_back(std::move(answer)); });

  ASSERT_TRUE(sent.has_value());
  ASSERT_EQ(link->messages.size(), 1u);
  EXPECT_EQ(link->messages[0], (nlohmann::json{{"requestType", "GetSceneList"},
                                               {"correlationId", *sent},
                                               {"requestData", {{"detail", true}}}}));
  EXPECT_TRUE(answers.empty());

  // The second copy of the answer is ignored. Passing the 10s limit after the answer has arrived
  // adds no nullopt.
  hub.receive(*link, query_response(*sent));
  hub.receive(*link, query_response(*sent));
  clock.advance(10s);

  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], nlohmann::json::parse(query_response(*sent)));
}

// An empty JSON object as the data means the requestData field is omitted.
TEST_F(RelayHubTest, LeavesOutRequestDataWhenThereIsNone) {
  const auto link = connect(sessions.open(demo.id).access_token);

  const std::string correlation_id = request_for(demo);

  ASSERT_EQ(link->messages.size(), 1u);
  EXPECT_EQ(link->messages[0],
            (nlohmann::json{{"requestType", "GetVersion"}, {"correlationId", correlation_id}}));
}

// At 9999ms nothing has been handed back. At 10000ms the callback gets nullopt, and the late
// answer then adds nothing, leaving exactly one entry.
TEST_F(RelayHubTest, GivesUpOnAnAnswerAfterTheLimitAndDropsALateOne) {
  const auto link = connect(sessions.open(demo.id).access_token);
  const std::string correlation_id = request_for(demo);

  clock.advance(9999ms);
  EXPECT_TRUE(answers.empty());
  clock.advance(1ms);
  hub.receive(*link, query_response(correlation_id));

  EXPECT_EQ(answers, (std::vector<std::optional<nlohmann::json>>{std::nullopt}));
}

TEST_F(RelayHubTest, TakesAnAnswerOnlyFromTheAgentOfTheUserAsked) {
  const auto demo_link = connect(sessions.open(demo.id).access_token);
  const auto alice_link = connect(sessions.open(alice.id).access_token);
  const std::string correlation_id = request_for(demo);

  // Alice's link echoing demo's correlation id is ignored, and the request stays pending.
  hub.receive(*alice_link, query_response(correlation_id));
  EXPECT_TRUE(answers.empty());

  hub.receive(*demo_link, query_response(correlation_id));
  EXPECT_EQ(answers.size(), 1u);
}

TEST_F(RelayHubTest, TakesAnAnswerThatComesOverTheAgentsNextConnection) {
  const TokenPair tokens = sessions.open(demo.id);
  const auto first = connect(tokens.access_token);
  const std::string correlation_id = request_for(demo);
  // The pending request outlives the detach, so the same user's next connection can still answer
  // it.
  hub.detach(*first);

  const auto second = connect(tokens.access_token);
  hub.receive(*second, query_response(correlation_id));

  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].has_value());
}

TEST_F(RelayHubTest, RefusesAnObsRequestWhenTheUserHasNoAgent) {
  const auto sent = hub.send_obs_request(demo, "GetVersion", nlohmann::json{},
                                         [](std::optional<nlohmann::json>) {});

  ASSERT_FALSE(sent.has_value());
  // The error names the user's email.
  EXPECT_EQ(sent.error(), "No agent is connected for demo@vornix.test");
}

TEST_F(RelayHubTest, EndsAnAgentsConnectionWithTheCodeGivenOrDropsItFor1006) {
  const TokenPair tokens = sessions.open(demo.id);
  const auto closed = connect(tokens.access_token);
  const auto other = connect(sessions.open(alice.id).access_token);

  ASSERT_TRUE(hub.end_connection(demo, {close_code::going_away, "test"}).has_value());
  ASSERT_EQ(closed->closes.size(), 1u);
  EXPECT_EQ(closed->closes[0].code, close_code::going_away);
  EXPECT_EQ(closed->drops, 0);
  EXPECT_FALSE(hub.report(demo).connected);

  const auto dropped = connect(tokens.access_token);
  // 1006 must never be sent in a WebSocket close frame, so the hub drops the link instead of
  // closing it.
  ASSERT_TRUE(hub.end_connection(demo, {close_code::abnormal, "test"}).has_value());
  EXPECT_EQ(dropped->drops, 1);
  EXPECT_TRUE(dropped->closes.empty());
  EXPECT_FALSE(hub.report(demo).connected);

  // With no agent left, ending the connection fails, and alice's agent is never touched.
  const auto nobody = hub.end_connection(demo, {close_code::normal, "test"});
  ASSERT_FALSE(nobody.has_value());
  EXPECT_EQ(nobody.error(), "No agent is connected for demo@vornix.test");
  EXPECT_TRUE(other->closes.empty());
  EXPECT_EQ(other->drops, 0);
  EXPECT_TRUE(hub.report(alice).connected);
}

TEST_F(RelayHubTest, SendsATextAsItIsOnlyToAConnectedAgent) {
  EXPECT_FALSE(hub.send_text(demo, "{}").has_value());
  const auto link = connect(sessions.open(demo.id).access_token);

  ASSERT_TRUE(hub.send_text(demo, R"({"type":"padding"})").has_value());

  // Compared through texts rather than the parsed messages, so the exact bytes sent are checked.
  EXPECT_EQ(link->texts, std::vector<std::string>{R"({"type":"padding"})"});
}

// The last status is kept per user and survives the detach. Alice never reported one.
TEST_F(RelayHubTest, KeepsTheLastAgentStatusAlsoAfterTheAgentLeaves) {
  const auto link = connect(sessions.open(demo.id).access_token);

  hub.receive(*link, R"({"status":"connected","type":"agent_status"})");
  hub.receive(*link, R"({"status":"disconnected","type":"agent_status"})");
  hub.detach(*link);

  const AgentReport report = hub.report(demo);
  EXPECT_FALSE(report.connected);
  EXPECT_EQ(report.last_status, "disconnected");
  EXPECT_EQ(hub.report(alice).last_status, std::nullopt);
}

TEST_F(RelayHubTest, DropsMalformedMessagesAndKeepsTheAgent) {
  const auto link = connect(sessions.open(demo.id).access_token);
  const std::string correlation_id = request_for(demo);

  // Covers text that is not JSON, non-objects, a non-string or missing status, a query response
  // without a correlation id or with a numeric one, duplicate keys, a request-shaped message, and
  // an empty object.
  for (const char* text :
       {"not json", "[1,2]", "\"text\"", R"({"type":"agent_status","status":5})",
        R"({"type":"agent_status"})", R"({"type":"query_response","responseData":{}})",
        R"({"type":"query_response","correlationId":7})", R"({"type":"pong","type":"ping"})",
        R"({"requestType":"GetVersion"})", "{}"}) {
    hub.receive(*link, text);
  }

  EXPECT_TRUE(link->closes.empty());
  EXPECT_TRUE(hub.report(demo).connected);
  EXPECT_EQ(hub.report(demo).last_status, std::nullopt);
  EXPECT_TRUE(answers.empty());
  // The bad messages neither closed the link nor cancelled the pending request, which still takes
  // its answer.
  hub.receive(*link, query_response(correlation_id));
  EXPECT_EQ(answers.size(), 1u);
}

TEST_F(RelayHubTest, CloseAllClosesEveryAgentWithTheCodeGiven) {
  const auto link = connect(sessions.open(demo.id).access_token);
  const auto other = connect(sessions.open(alice.id).access_token);

  // Every connected agent is closed with the same given code and reason.
  hub.close_all({close_code::going_away, "stopping"});

  EXPECT_EQ(link->closes.at(0).code, close_code::going_away);
  EXPECT_EQ(other->closes.at(0).code, close_code::going_away);
  EXPECT_FALSE(hub.report(demo).connected);
}

}  // namespace
}  // namespace vornix::dev_backend
