/*
 * Drives BackendApi directly with request objects and a capturing callback, with no HTTP in
 * between. It works over seeded accounts, a manually advanced clock and a RelayHub to which tests
 * attach recording agent links. Fixture members are built in declaration order, and later ones use
 * earlier ones: demo and alice read accounts, hub takes accounts, sessions, clock and log, and api
 * takes nearly all of them. Reordering them breaks construction. Tests cover token rotation, route
 * errors, whitelist and streaming-target bookkeeping, and control routes that relay to an agent
 * and answer later or on timeout.
 */
#include "backend_api.hpp"

#include "seeded_accounts.hpp"
#include "unit/manual_delayed_calls.hpp"
#include "unit/recording_agent_link.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace vornix::dev_backend {
namespace {

using namespace std::chrono_literals;
using testing::ManualDelayedCalls;
using testing::RecordingAgentLink;

// Handed to seeded_accounts, so the login tests sign in with it and the log scans can search for
// it.
const std::string demo_password = "demo-password-for-this-test";

class BackendApiTest : public ::testing::Test {
 protected:
  // Subclasses pass a 1 min token lifetime or a 503 logout refusal. The initializer list gives
  // sessions the lifetime, replacing the member's own initializer.
  explicit BackendApiTest(std::optional<std::chrono::milliseconds> token_lifetime = std::nullopt,
                          std::optional<unsigned> logout_refusal = std::nullopt)
      : sessions{clock, token_lifetime}, logout_refusal{logout_refusal} {}

  // The answer, when it came before the call returned.
  std::optional<ApiAnswer> call(const std::string& method, const std::string& target,
                                const nlohmann::json& body = nullptr,
                                const std::string& access_token = "") {
    // Stays empty when handle keeps the callback to answer later, as control requests waiting on
    // an agent do.
    std::optional<ApiAnswer> answer;
    // An empty token sends an empty authorization value, and a null body is sent as an empty
    // string rather than as "null".
    api.handle(ApiRequest{method, target, access_token.empty() ? "" : "Bearer " + access_token,
                          body.is_null() ? "" : body.dump()},
               [&answer](ApiAnswer given) { answer = std::move(given); });
    return answer;
  }

  ApiAnswer answer_to(const std::string& method, const std::string& target,
                      const nlohmann::json& body = nullptr, const std::string& access_token = "") {
    auto answer = call(method, target, body, access_token);
    EXPECT_TRUE(answer.has_value()) << method << ' ' << target;
    // Falls back to status 0, so a missing answer fails the status checks instead of throwing.
    return answer.value_or(ApiAnswer{0, nullptr});
  }

  // Opens a session straight in the registry, bypassing the login route. The lookup is
  // dereferenced unchecked, so email must belong to a seeded account.
  TokenPair sign_in(const std::string& email = demo_email) {
    const Account* account = accounts.find_by_email(email);
    return sessions.open(account->id);
  }

  const AccountDirectory accounts = seeded_accounts(demo_password);
  const Account& demo = *accounts.find_by_email(demo_email);
  const Account& alice = *accounts.find_by_email("alice@vornix.test");
  Whitelists whitelists;
  StreamingTargets targets;
  ManualDelayedCalls clock;
  SessionRegistry sessions{clock};
  std::ostringstream log_text;
  EventLog log{log_text};
  // With no version minimum, every hello the tests send passes the version check.
  RelayHub hub{RelaySettings{.api_key = "",
                             .versions = VersionPolicy{std::nullopt, {}},
                             .ping_interval = 0ms,
                             .announcement = std::nullopt,
                             .refresh_grace = 5s,
                             .answer_limit = 10s},
               accounts, sessions, clock, log};
  std::optional<unsigned> logout_refusal;
  // The 10 s is the same span the silent-agent test advances the clock by before it expects 504.
  BackendApi api{accounts, sessions, whitelists, targets, hub, 10s, log, logout_refusal};
};

TEST_F(BackendApiTest, SignsInRefreshesAndSignsOutWithTokensThatStopWorking) {
  // Upper-case "DEMO@" still signs in, and the reply gives demo_email, so the email lookup ignores
  // case.
  const ApiAnswer login = answer_to("POST", "/user/auth/login",
                                    {{"email", "DEMO@vornix.test"}, {"password", demo_password}});
  ASSERT_EQ(login.status, 200u);
  const std::string first_access = login.body.at("access_token");
  const std::string first_refresh = login.body.at("refresh_token");
  EXPECT_EQ(login.body.at("user").at("email"), demo_email);

  const ApiAnswer profile = answer_to("GET", "/user/profile", nullptr, first_access);
  EXPECT_EQ(profile.status, 200u);
  EXPECT_EQ(profile.body, (nlohmann::json{{"data",
                                           {{"uuid", demo.id},
                                            {"username", "demo_streamer"},
                                            {"email", demo_email},
                                            {"picture_url", nullptr}}}}));

  // Refresh nests the new pair under "data", unlike login, which puts the tokens at the top level.
  const ApiAnswer refresh =
      answer_to("POST", "/user/auth/refresh", {{"refresh_token", first_refresh}});
  ASSERT_EQ(refresh.status, 200u);
  const std::string second_access = refresh.body.at("data").at("access_token");
  const std::string second_refresh = refresh.body.at("data").at("refresh_token");
  // Refreshing retires the old access token at once, and the spent refresh token cannot be reused.
  EXPECT_EQ(answer_to("GET", "/user/profile", nullptr, first_access).status, 401u);
  EXPECT_EQ(answer_to("GET", "/user/profile", nullptr, second_access).status, 200u);
  const ApiAnswer reused =
      answer_to("POST", "/user/auth/refresh", {{"refresh_token", first_refresh}});
  EXPECT_EQ(reused.status, 401u);
  EXPECT_TRUE(reused.body.at("message").is_string());

  // After logout the access token is refused, so a second logout gets 401, and the session's
  // refresh token stops working too.
  EXPECT_EQ(answer_to("POST", "/user/auth/logout", nullptr, second_access).status, 200u);
  EXPECT_EQ(answer_to("GET", "/user/profile", nullptr, second_access).status, 401u);
  EXPECT_EQ(answer_to("POST", "/user/auth/logout", nullptr, second_access).status, 401u);
  EXPECT_EQ(answer_to("POST", "/user/auth/refresh", {{"refresh_token", second_refresh}}).status,
            401u);

  // Neither the password nor any token issued above may appear in the log text.
  const std::string logged = log_text.str();
  for (const auto& secret :
       {demo_password, first_access, first_refresh, second_access, second_refresh}) {
    EXPECT_EQ(logged.find(secret), std::string::npos);
  }
}

// A wrong password gets 401 with a fixed message, and so does an unknown email. A missing or
// non-string password, and a refresh body without refresh_token, are malformed, so they get 400.
TEST_F(BackendApiTest, RefusesBadCredentialsWith401AndMalformedOnesWith400) {
  const ApiAnswer wrong =
      answer_to("POST", "/user/auth/login", {{"email", demo_email}, {"password", "wrong"}});
  EXPECT_EQ(wrong.status, 401u);
  EXPECT_EQ(wrong.body, (nlohmann::json{{"message", "Invalid email or password"}}));
  EXPECT_EQ(answer_to("POST", "/user/auth/login",
                      {{"email", "nobody@vornix.test"}, {"password", demo_password}})
                .status,
            401u);
  EXPECT_EQ(answer_to("POST", "/user/auth/login", {{"email", demo_email}}).status, 400u);
  EXPECT_EQ(answer_to("POST", "/user/auth/login", {{"email", demo_email}, {"password", 1}}).status,
            400u);
  EXPECT_EQ(answer_to("POST", "/user/auth/refresh", nlohmann::json::object()).status, 400u);
}

TEST_F(BackendApiTest, AnswersABodyThatIsNoJsonObjectWith400) {
  // Text that is not JSON, an array, an object with a repeated key and an empty body are all
  // rejected with the same message.
  for (const char* body : {"not json", "[1]", R"({"email":"a","email":"b","password":"p"})", ""}) {
    std::optional<ApiAnswer> answer;
    api.handle(ApiRequest{"POST", "/user/auth/login", "", body},
               [&answer](ApiAnswer given) { answer = std::move(given); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 400u) << body;
    EXPECT_EQ(answer->body.at("message"), "The request body must be a JSON object");
  }
}

// Each route that needs sign-in must refuse no token, a revoked access token, and a refresh token
// offered as a bearer.
TEST_F(BackendApiTest, EverySignedInRouteAnswers401ForATokenItDoesNotAccept) {
  const TokenPair refused = sign_in();
  sessions.revoke(refused.access_token);
  const std::pair<const char*, const char*> routes[] = {
      {"GET", "/user/profile"},
      {"GET", "/user/obs-agent/whitelist"},
      {"POST", "/user/obs-agent/whitelist"},
      {"DELETE", "/user/obs-agent/whitelist/some-uuid"},
      {"POST", "/user/public/search"},
      {"GET", "/user/profile/streaming/targets"},
      {"POST", "/user/profile/streaming/target"},
      {"DELETE", "/user/profile/streaming/target/some-uuid"},
  };
  for (const auto& [method, path] : routes) {
    for (const std::string& token : {std::string{}, refused.access_token, refused.refresh_token}) {
      const ApiAnswer answer = answer_to(method, path, nlohmann::json::object(), token);
      EXPECT_EQ(answer.status, 401u) << method << ' ' << path;
      EXPECT_TRUE(answer.body.at("message").is_string());
    }
  }
}

class BackendApiWithTokenLifetimeTest : public BackendApiTest {
 protected:
  // Sessions opened in this fixture get access tokens that the 1 min advance below expires.
  BackendApiWithTokenLifetimeTest() : BackendApiTest{1min} {}
};

class BackendApiRefusingLogoutTest : public BackendApiTest {
 protected:
  // The API answers logout with this status instead of ending the session.
  BackendApiRefusingLogoutTest() : BackendApiTest{std::nullopt, 503} {}
};

TEST_F(BackendApiRefusingLogoutTest, AnswersTheStatusAndKeepsTheSession) {
  const TokenPair tokens = sign_in();

  const ApiAnswer logout = answer_to("POST", "/user/auth/logout", nullptr, tokens.access_token);

  EXPECT_EQ(logout.status, 503u);
  EXPECT_TRUE(logout.body.at("message").is_string());
  // Both tokens keep working after the refused logout, so the session stayed open.
  EXPECT_EQ(answer_to("GET", "/user/profile", nullptr, tokens.access_token).status, 200u);
  EXPECT_EQ(answer_to("POST", "/user/auth/refresh", {{"refresh_token", tokens.refresh_token}}).status, 200u);
}

TEST_F(BackendApiWithTokenLifetimeTest, RefusesAnExpiredAccessTokenButRefreshesItsSession) {
  const TokenPair tokens = sign_in();
  EXPECT_EQ(answer_to("GET", "/user/profile", nullptr, tokens.access_token).status, 200u);
  // Advancing by exactly the lifetime is enough for the access token to be refused.
  clock.advance(1min);

  EXPECT_EQ(answer_to("GET", "/user/profile", nullptr, tokens.access_token).status, 401u);
  // Logout with the expired token is refused too. Yet the refresh token still renews the session
  // and yields a working access token.
  EXPECT_EQ(answer_to("POST", "/user/auth/logout", nullptr, tokens.access_token).status, 401u);
  const ApiAnswer refresh =
      answer_to("POST", "/user/auth/refresh", {{"refresh_token", tokens.refresh_token}});
  ASSERT_EQ(refresh.status, 200u);
  const std::string renewed = refresh.body.at("data").at("access_token");
  EXPECT_EQ(answer_to("GET", "/user/profile", nullptr, renewed).status, 200u);
}

TEST_F(BackendApiTest, Answers404ForUnknownPathsAnd405ForOtherMethods) {
  const std::string token = sign_in().access_token;

  // Extra path segments and an empty id count as unknown paths and get 404. A known path called
  // with another method gets 405, even the login route, which needs no token.
  EXPECT_EQ(answer_to("GET", "/user/nothing", nullptr, token).status, 404u);
  EXPECT_EQ(answer_to("GET", "/user/obs-agent/whitelist/a/b", nullptr, token).status, 404u);
  EXPECT_EQ(answer_to("DELETE", "/user/obs-agent/whitelist/", nullptr, token).status, 404u);
  EXPECT_EQ(answer_to("PUT", "/user/profile", nullptr, token).status, 405u);
  EXPECT_EQ(answer_to("GET", "/user/auth/login").status, 405u);
}

TEST_F(BackendApiTest, KeepsTheWhitelistOfTheSignedInUser) {
  const std::string token = sign_in().access_token;
  const nlohmann::json alice_entry{{"uuid", alice.id}, {"username", "alice_live"}};

  // The first add answers 201 with the entry. Adding the same user again answers 200, and the list
  // still holds one entry.
  const ApiAnswer added =
      answer_to("POST", "/user/obs-agent/whitelist", {{"user_id", alice.id}}, token);
  EXPECT_EQ(added.status, 201u);
  EXPECT_EQ(added.body, (nlohmann::json{{"data", alice_entry}}));
  EXPECT_EQ(answer_to("POST", "/user/obs-agent/whitelist", {{"user_id", alice.id}}, token).status,
            200u);
  EXPECT_EQ(answer_to("GET", "/user/obs-agent/whitelist", nullptr, token).body,
            (nlohmann::json{{"data", {alice_entry}}}));
  // Each whitelist belongs to its owner: alice's own list stays empty.
  EXPECT_TRUE(answer_to("GET", "/user/obs-agent/whitelist", nullptr,
                        sign_in("alice@vornix.test").access_token)
                  .body.at("data")
                  .empty());

  // Removing answers 200 the first time and 404 once the entry is gone.
  EXPECT_EQ(answer_to("DELETE", "/user/obs-agent/whitelist/" + alice.id, nullptr, token).status,
            200u);
  EXPECT_EQ(answer_to("DELETE", "/user/obs-agent/whitelist/" + alice.id, nullptr, token).status,
            404u);
  EXPECT_EQ(answer_to("GET", "/user/obs-agent/whitelist", nullptr, token).body,
            (nlohmann::json{{"data", nlohmann::json::array()}}));
}

TEST_F(BackendApiTest, RefusesWhitelistEntriesForNobodyOrForOneself) {
  const std::string token = sign_in().access_token;

  // An unknown id gets 404, while whitelisting oneself or sending no user_id field gets 422; none
  // of these adds an entry.
  EXPECT_EQ(
      answer_to("POST", "/user/obs-agent/whitelist", {{"user_id", "no-such-id"}}, token).status,
      404u);
  EXPECT_EQ(answer_to("POST", "/user/obs-agent/whitelist", {{"user_id", demo.id}}, token).status,
            422u);
  EXPECT_EQ(answer_to("POST", "/user/obs-agent/whitelist", {{"user", alice.id}}, token).status,
            422u);
  EXPECT_TRUE(whitelists.members(demo.id).empty());
}

TEST_F(BackendApiTest, SearchesUsersByName) {
  const std::string token = sign_in().access_token;
  // "LIVE" finds alice_live, so the like mode ignores case, and the result lists only that
  // account.
  const nlohmann::json search{
      {"filters", {{{"field", "username"}, {"mode", "like"}, {"value", "LIVE"}}}}};

  EXPECT_EQ(answer_to("POST", "/user/public/search", search, token).body,
            (nlohmann::json{{"data", {{{"uuid", alice.id}, {"username", "alice_live"}}}}}));
  // A filters value that is not a list of filter objects gets 422, not 400.
  const ApiAnswer malformed =
      answer_to("POST", "/user/public/search", {{"filters", "live"}}, token);
  EXPECT_EQ(malformed.status, 422u);
  EXPECT_TRUE(malformed.body.at("message").is_string());
}

TEST_F(BackendApiTest, AddsListsAndDeletesStreamingTargetsAndExplainsARefusal) {
  const std::string token = sign_in().access_token;

  // An empty custom_base_url is accepted. The answer's data, including the new uuid, is exactly
  // what the list then returns.
  const ApiAnswer added = answer_to(
      "POST", "/user/profile/streaming/target",
      {{"streaming_platform", "kick"}, {"stream_key", "key-1"}, {"custom_base_url", ""}}, token);
  ASSERT_EQ(added.status, 201u);
  const std::string uuid = added.body.at("data").at("uuid");
  EXPECT_EQ(answer_to("GET", "/user/profile/streaming/targets", nullptr, token).body,
            (nlohmann::json{{"data", {added.body.at("data")}}}));

  // Only one target is allowed per platform: a second kick target is refused with a message that
  // names the platform.
  const ApiAnswer refused = answer_to(
      "POST", "/user/profile/streaming/target",
      {{"streaming_platform", "kick"}, {"stream_key", "key-2"}, {"custom_base_url", ""}}, token);
  EXPECT_EQ(refused.status, 422u);
  EXPECT_EQ(refused.body,
            (nlohmann::json{{"message", "A streaming target for kick already exists"}}));

  // Deleting by the uuid from the add answer works once and then gives 404. The stream key never
  // reaches the log.
  EXPECT_EQ(answer_to("DELETE", "/user/profile/streaming/target/" + uuid, nullptr, token).status,
            200u);
  EXPECT_EQ(answer_to("DELETE", "/user/profile/streaming/target/" + uuid, nullptr, token).status,
            404u);
  EXPECT_EQ(log_text.str().find("key-1"), std::string::npos);
}

TEST_F(BackendApiTest, ControlApiSendsAnObsRequestAndAnswersWhenTheAgentDoes) {
  auto link = std::make_shared<RecordingAgentLink>();
  // The hello carries a bearer access token for demo and version 1.0.2, which the empty version
  // policy accepts.
  hub.attach(link, AgentHello{"Bearer " + sign_in().access_token, "1.0.2"});

  const auto pending = call(
      "POST", "/control/obs-request",
      {{"email", demo_email}, {"requestType", "GetVersion"}, {"requestData", {{"verbose", true}}}});
  // There is no answer yet because the request waits on the agent; the message the link got
  // carries requestData unchanged.
  EXPECT_FALSE(pending.has_value());
  ASSERT_EQ(link->messages.size(), 1u);
  EXPECT_EQ(link->messages[0].at("requestData"), (nlohmann::json{{"verbose", true}}));

  std::optional<ApiAnswer> answered;
  // This second request names the agent's user by username under "user" rather than by email.
  api.handle(
      ApiRequest{"POST", "/control/obs-request", "",
                 nlohmann::json{{"user", "demo_streamer"}, {"requestType", "GetStats"}}.dump()},
      [&answered](ApiAnswer given) { answered = std::move(given); });
  ASSERT_EQ(link->messages.size(), 2u);
  // The reply copies the correlationId of the second message, so it settles that request and not
  // the first, which stays pending.
  const nlohmann::json response{{"correlationId", link->messages[1].at("correlationId")},
                                {"responseData", {{"cpuUsage", 1.5}}},
                                {"type", "query_response"}};
  hub.receive(*link, response.dump());

  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(answered->status, 200u);
  EXPECT_EQ(answered->body, response);
}

TEST_F(BackendApiTest, ControlApiAnswers504WhenTheAgentStaysSilent) {
  auto link = std::make_shared<RecordingAgentLink>();
  hub.attach(link, AgentHello{"Bearer " + sign_in().access_token, "1.0.2"});
  std::optional<ApiAnswer> answered;
  api.handle(
      ApiRequest{"POST", "/control/obs-request", "",
                 nlohmann::json{{"email", demo_email}, {"requestType", "GetVersion"}}.dump()},
      [&answered](ApiAnswer given) { answered = std::move(given); });

  // Advancing the clock the full 10 s with no query_response settles the request with 504.
  clock.advance(10s);

  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(answered->status, 504u);
  EXPECT_EQ(answered->body.at("message"), "The agent sent no query_response within 10 s");
}

// name labels the instantiated test, body is the control request, and status is the answer
// expected.
struct ControlRefusalCase {
  const char* name;
  nlohmann::json body;
  unsigned status;
};

void PrintTo(const ControlRefusalCase& test_case, std::ostream* out) { *out << test_case.name; }

class ControlApiRefusalTest : public BackendApiTest,
                              public ::testing::WithParamInterface<ControlRefusalCase> {};

TEST_P(ControlApiRefusalTest, AnswersAtOnceWithAMessage) {
  // No agent is attached in this fixture, so each case must be answered before handle returns.
  const ApiAnswer answer = answer_to("POST", "/control/obs-request", GetParam().body);

  EXPECT_EQ(answer.status, GetParam().status);
  EXPECT_TRUE(answer.body.at("message").is_string());
}

// A known email with no agent gets 409, an unknown email or username gets 404, and a missing or
// malformed field or body gets 400.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlApiRefusalTest,
    ::testing::Values(
        ControlRefusalCase{"no_agent", {{"email", demo_email}, {"requestType", "GetVersion"}}, 409},
        ControlRefusalCase{
            "unknown_email", {{"email", "x@y.test"}, {"requestType", "GetVersion"}}, 404},
        ControlRefusalCase{
            "unknown_user", {{"user", "nobody"}, {"requestType", "GetVersion"}}, 404},
        ControlRefusalCase{"no_user", {{"requestType", "GetVersion"}}, 400},
        ControlRefusalCase{"no_request_type", {{"email", demo_email}}, 400},
        ControlRefusalCase{"empty_request_type", {{"email", demo_email}, {"requestType", ""}}, 400},
        ControlRefusalCase{
            "request_data_not_an_object",
            {{"email", demo_email}, {"requestType", "GetVersion"}, {"requestData", {1, 2}}},
            400},
        ControlRefusalCase{"body_not_an_object", {1, 2}, 400}),
    [](const auto& test) { return std::string{test.param.name}; });

TEST_F(BackendApiTest, ControlApiReportsTheAgentAndItsLastStatus) {
  // Before any agent attaches, the report names the user and gives null for version and status.
  const nlohmann::json nobody_connected{{"email", demo_email},
                                        {"username", "demo_streamer"},
                                        {"agent_connected", false},
                                        {"agent_version", nullptr},
                                        {"agent_status", nullptr}};
  // The email query value is percent-decoded: %40 reads as @.
  EXPECT_EQ(answer_to("GET", "/control/agent-status?email=demo%40vornix.test").body,
            nobody_connected);

  auto link = std::make_shared<RecordingAgentLink>();
  hub.attach(link, AgentHello{"Bearer " + sign_in().access_token, "1.0.2"});
  // An agent_status message sets the status the report gives; the version comes from the hello.
  hub.receive(*link, R"({"status":"connected","type":"agent_status"})");

  // Here user takes the account id, whereas the control POST bodies take a username under user.
  const ApiAnswer report = answer_to("GET", "/control/agent-status?user=" + demo.id);
  EXPECT_EQ(report.status, 200u);
  EXPECT_EQ(report.body.at("agent_connected"), true);
  EXPECT_EQ(report.body.at("agent_version"), "1.0.2");
  EXPECT_EQ(report.body.at("agent_status"), "connected");
  // No query gets 400; an email that matches no account gets 404.
  EXPECT_EQ(answer_to("GET", "/control/agent-status").status, 400u);
  EXPECT_EQ(answer_to("GET", "/control/agent-status?email=nobody@vornix.test").status, 404u);
}

TEST_F(BackendApiTest, ControlApiClosesTheAgentsRelayWithACodeOrDropsIt) {
  const nlohmann::json close_1008{{"email", demo_email}, {"code", 1008}};
  EXPECT_EQ(answer_to("POST", "/control/close-relay", close_1008).status, 409u);
  const std::string token = sign_in().access_token;
  auto link = std::make_shared<RecordingAgentLink>();
  hub.attach(link, AgentHello{"Bearer " + token, "1.0.2"});

  // 1005, which WebSocket reserves from close frames, out-of-range codes, a string and a missing
  // code all get 400, and none of them closes the link.
  for (const nlohmann::json& code : {nlohmann::json{1005}, nlohmann::json{999},
                                     nlohmann::json{5000}, nlohmann::json{-1000},
                                     nlohmann::json{"1000"}, nlohmann::json{}}) {
    nlohmann::json body{{"email", demo_email}};
    if (!code.is_null()) body["code"] = code;
    EXPECT_EQ(answer_to("POST", "/control/close-relay", body).status, 400u) << body;
  }
  EXPECT_TRUE(link->closes.empty());

  EXPECT_EQ(answer_to("POST", "/control/close-relay", close_1008).status, 200u);
  ASSERT_EQ(link->closes.size(), 1u);
  EXPECT_EQ(link->closes[0].code, 1008);

  // A fresh link for the same user. Code 1006, which WebSocket never sends in a close frame, drops
  // the link without a close, after which the hub reports no agent connected.
  auto dropped = std::make_shared<RecordingAgentLink>();
  hub.attach(dropped, AgentHello{"Bearer " + token, "1.0.2"});
  EXPECT_EQ(
      answer_to("POST", "/control/close-relay", {{"user", "demo_streamer"}, {"code", 1006}}).status,
      200u);
  EXPECT_EQ(dropped->drops, 1);
  EXPECT_TRUE(dropped->closes.empty());
  EXPECT_FALSE(hub.report(demo).connected);
}

TEST_F(BackendApiTest, ControlApiSendsTheAgentAPaddingMessageOfExactlyTheSizeAsked) {
  const nlohmann::json two_mib{{"email", demo_email}, {"bytes", 2 * 1024 * 1024}};
  EXPECT_EQ(answer_to("POST", "/control/send-raw", two_mib).status, 409u);
  auto link = std::make_shared<RecordingAgentLink>();
  hub.attach(link, AgentHello{"Bearer " + sign_in().access_token, "1.0.2"});

  EXPECT_EQ(answer_to("POST", "/control/send-raw", two_mib).status, 200u);
  // 28 bytes is the smallest size allowed: exactly the padding message with empty data that the
  // last check shows. 27 is refused.
  EXPECT_EQ(answer_to("POST", "/control/send-raw", {{"email", demo_email}, {"bytes", 28}}).status,
            200u);
  // A size below that minimum, above 64 MiB, negative or given as a string gets 400.
  for (const nlohmann::json& bytes : {nlohmann::json{27}, nlohmann::json{64 * 1024 * 1024 + 1},
                                      nlohmann::json{-5}, nlohmann::json{"100"}}) {
    EXPECT_EQ(answer_to("POST", "/control/send-raw", {{"email", demo_email}, {"bytes", bytes}})
                  .status,
              400u)
        << bytes;
  }

  // Only the two accepted sizes reached the link, each text exactly the length asked for.
  ASSERT_EQ(link->texts.size(), 2u);
  EXPECT_EQ(link->texts[0].size(), 2u * 1024 * 1024);
  EXPECT_EQ(link->messages[0].at("type"), "padding");
  EXPECT_EQ(link->texts[1], R"({"data":"","type":"padding"})");
}

}  // namespace
}  // namespace vornix::dev_backend
