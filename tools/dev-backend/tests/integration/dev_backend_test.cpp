// Runs the real vornix-dev-backend binary and talks to it as the agent and its pages do.

#include "integration/dev_backend_client.hpp"
#include "integration/running_dev_backend.hpp"
#include "integration/throwaway_secret.hpp"

#include "support/case_names.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

namespace vornix::dev_backend {
namespace {

using namespace std::chrono_literals;
using testing::http_call;
using testing::HttpReply;
using testing::RelayHeaders;
using testing::RelayTestAgent;
using testing::RunningDevBackend;
using testing::SignedIn;

// 1008 is the standard WebSocket policy-violation close code; these tests expect it whenever the
// relay stops accepting an agent's token.
constexpr std::uint16_t auth_failed = 1008;

TEST(DevBackendSessionTest, SignsInRefreshesAndSignsOutWithoutPrintingASecret) {
  RunningDevBackend backend;
  const auto port = backend.port();

  // A wrong password must give 401 with a message string and no tokens.
  const HttpReply wrong = http_call(port, "POST", "/user/auth/login",
                                    {{"email", "demo@vornix.test"}, {"password", "wrong"}});
  EXPECT_EQ(wrong.status, 401u);
  EXPECT_TRUE(wrong.body.at("message").is_string());

  // sign_in_demo signs in the demo account; its tokens drive the rest of the test.
  const SignedIn first = backend.sign_in_demo();
  const HttpReply profile = http_call(port, "GET", "/user/profile", nullptr, first.access_token);
  EXPECT_EQ(profile.status, 200u);
  EXPECT_EQ(profile.body.at("data").at("email"), "demo@vornix.test");
  EXPECT_TRUE(profile.body.at("data").at("username").is_string());
  EXPECT_TRUE(profile.body.at("data").contains("picture_url"));

  const HttpReply refresh =
      http_call(port, "POST", "/user/auth/refresh", {{"refresh_token", first.refresh_token}});
  ASSERT_EQ(refresh.status, 200u);
  const std::string second_access = refresh.body.at("data").at("access_token");
  const std::string second_refresh = refresh.body.at("data").at("refresh_token");
  // A refresh retires both old tokens. The old access token gives 401, and the old refresh token
  // cannot be used a second time.
  EXPECT_EQ(http_call(port, "GET", "/user/profile", nullptr, first.access_token).status, 401u);
  EXPECT_EQ(http_call(port, "GET", "/user/profile", nullptr, second_access).status, 200u);
  EXPECT_EQ(http_call(port, "POST", "/user/auth/refresh", {{"refresh_token", first.refresh_token}})
                .status,
            401u);

  // Logout is sent with the access token; afterwards that token is refused as well.
  http_call(port, "POST", "/user/auth/logout", nullptr, second_access);
  EXPECT_EQ(http_call(port, "GET", "/user/profile", nullptr, second_access).status, 401u);

  // The whole standard output is searched for each secret, the demo password included, so none of
  // them may ever be printed.
  const std::string output = backend.process().standard_output();
  for (const auto& secret : {backend.demo_password(), first.access_token, first.refresh_token,
                             second_access, second_refresh}) {
    EXPECT_EQ(output.find(secret), std::string::npos);
  }
}

// A backend that checks everything the relay can check, with short intervals.
class DevBackendRelayTest : public ::testing::Test {
 protected:
  // Each relay test sends the fixture's api key and version 1.0.2, which is above the minimum
  // 1.0.0 and is not the blocked 1.0.1.
  RelayHeaders headers_for(const SignedIn& session) const {
    return RelayHeaders{session.access_token, api_key, "1.0.2"};
  }

  HttpReply agent_status() const {
    // %40 is the URL-encoded '@' of the demo e-mail; control routes are called with no access
    // token.
    return http_call(backend.port(), "GET", "/control/agent-status?email=demo%40vornix.test");
  }

  // A fresh secret for each fixture, so a test can check that the key never reaches the output.
  const std::string api_key = vornix::testing::throwaway_secret();
  // Short intervals keep the tests quick: a ping every 100 ms and obs-request calls that time out
  // after 500 ms.
  RunningDevBackend backend{{"--api-key", api_key, "--min-agent-version", "1.0.0",
                             "--blocked-agent-version", "1.0.1", "--ping-interval", "100ms",
                             "--control-timeout", "500ms", "--refresh-grace", "300ms"}};
};

TEST_F(DevBackendRelayTest, AcceptsAGoodAgentAndPingsIt) {
  RelayTestAgent agent{backend.port(), headers_for(backend.sign_in_demo())};

  ASSERT_EQ(agent.refused_status(), std::nullopt);
  // The first text message is the relay's JSON ping, which is separate from the WebSocket Ping
  // frames counted next.
  EXPECT_EQ(agent.next_message(), (nlohmann::json{{"type", "ping"}}));
  EXPECT_GE(agent.ping_frames(), 1);
  const HttpReply status = agent_status();
  // agent-status reports the connected agent and the version it sent in x-agent-version.
  EXPECT_EQ(status.body.at("agent_connected"), true);
  EXPECT_EQ(status.body.at("agent_version"), "1.0.2");
}

TEST_F(DevBackendRelayTest, RefusesAWrongOrMissingApiKeyWith403BeforeTheUpgrade) {
  const SignedIn session = backend.sign_in_demo();
  // Both a wrong key and an absent header (the empty string) must be refused.
  for (const std::string& wrong_key : {std::string{"wrong-key"}, std::string{}}) {
    RelayTestAgent agent{backend.port(), RelayHeaders{session.access_token, wrong_key, "1.0.2"}};

    EXPECT_EQ(agent.refused_status(), 403u);
  }
  EXPECT_EQ(backend.process().standard_output().find(api_key), std::string::npos);
}

TEST_F(DevBackendRelayTest, ClosesAnAgentWithATokenItDoesNotAcceptWith1008AfterTheUpgrade) {
  // The api key is right, so the upgrade succeeds; the token is judged only after the upgrade, and
  // a bad one ends with a Close.
  RelayTestAgent agent{backend.port(), RelayHeaders{"not-a-token", api_key, "1.0.2"}};

  ASSERT_EQ(agent.refused_status(), std::nullopt);
  EXPECT_EQ(agent.close_code_at_end(), auth_failed);
}

TEST_F(DevBackendRelayTest, ClosesOldAndBlockedAgentVersionsWithTheirCodes) {
  const SignedIn session = backend.sign_in_demo();
  // 0.9.9 is below the minimum 1.0.0 and expects 4000; 1.0.1 is on the block list and expects
  // 4001.
  const std::pair<const char*, std::uint16_t> cases[] = {{"0.9.9", 4000}, {"1.0.1", 4001}};
  for (const auto& [version, code] : cases) {
    RelayTestAgent agent{backend.port(), RelayHeaders{session.access_token, api_key, version}};

    ASSERT_EQ(agent.refused_status(), std::nullopt) << version;
    EXPECT_EQ(agent.close_code_at_end(), code) << version;
  }
  // Neither refused agent is left counted as connected.
  EXPECT_EQ(agent_status().body.at("agent_connected"), false);
}

TEST_F(DevBackendRelayTest, SignOutClosesTheConnectedAgentWith1008) {
  const SignedIn session = backend.sign_in_demo();
  RelayTestAgent agent{backend.port(), headers_for(session)};
  // Waiting for a first message makes sure the relay holds the connection before the logout.
  ASSERT_TRUE(agent.next_message().has_value());

  http_call(backend.port(), "POST", "/user/auth/logout", nullptr, session.access_token);

  EXPECT_EQ(agent.close_code_at_end(), auth_failed);
}

TEST_F(DevBackendRelayTest, ARefreshClosesTheOldTokensAgentWith1008AndTheNewTokenConnects) {
  const SignedIn session = backend.sign_in_demo();
  RelayTestAgent agent{backend.port(), headers_for(session)};
  ASSERT_TRUE(agent.next_message().has_value());

  const HttpReply refresh = http_call(backend.port(), "POST", "/user/auth/refresh",
                                      {{"refresh_token", session.refresh_token}});
  ASSERT_EQ(refresh.status, 200u);
  // The refresh closes the agent that still uses the old access token.
  EXPECT_EQ(agent.close_code_at_end(), auth_failed);

  RelayTestAgent renewed{
      backend.port(), RelayHeaders{refresh.body.at("data").at("access_token"), api_key, "1.0.2"}};
  EXPECT_EQ(renewed.next_message(), (nlohmann::json{{"type", "ping"}}));
}

TEST_F(DevBackendRelayTest, ANewConnectionOfTheSameUserReplacesTheEarlierOne) {
  const SignedIn session = backend.sign_in_demo();
  RelayTestAgent earlier{backend.port(), headers_for(session)};
  ASSERT_TRUE(earlier.next_message().has_value());

  RelayTestAgent later{backend.port(), headers_for(session)};

  // 1000 is a normal close: the earlier connection is replaced, not refused as unauthorised.
  EXPECT_EQ(earlier.close_code_at_end(), 1000);
  EXPECT_TRUE(later.next_message().has_value());
  EXPECT_EQ(agent_status().body.at("agent_connected"), true);
}

TEST_F(DevBackendRelayTest, ControlApiSendsAnObsRequestThroughTheAgentAndReturnsItsAnswer) {
  RelayTestAgent agent{backend.port(), headers_for(backend.sign_in_demo())};
  // The agent's own status message is what agent-status reports; eventually polls until the relay
  // has seen it.
  agent.send({{"status", "connected"}, {"type", "agent_status"}});
  ASSERT_TRUE(vornix::testing::eventually(
      [&] { return agent_status().body.at("agent_status") == "connected"; }));

  // Plays the agent: answers the first OBS request with what OBS would have said.
  nlohmann::json request;
  // A second thread plays the agent, because http_call blocks until the answer comes back;
  // messages without requestType, such as pings, are skipped.
  std::thread scripted_agent{[&] {
    while (const auto message = agent.next_message()) {
      if (!message->contains("requestType")) continue;
      request = *message;
      // The answer carries the request's correlationId back unchanged.
      agent.send({{"correlationId", message->at("correlationId")},
                  {"responseData",
                   {{"obsVersion", "29.0.2"}, {"requestData", message->at("requestData")}}},
                  {"type", "query_response"}});
      return;
    }
  }};
  const HttpReply reply = http_call(backend.port(), "POST", "/control/obs-request",
                                    {{"email", "demo@vornix.test"},
                                     {"requestType", "GetVersion"},
                                     {"requestData", {{"detail", 1}}}});
  scripted_agent.join();

  EXPECT_EQ(request.at("requestType"), "GetVersion");
  EXPECT_EQ(request.at("requestData"), (nlohmann::json{{"detail", 1}}));
  ASSERT_EQ(reply.status, 200u);
  // The HTTP reply is the agent's query_response exactly as sent, correlationId included.
  EXPECT_EQ(reply.body,
            (nlohmann::json{
                {"correlationId", request.at("correlationId")},
                {"responseData", {{"obsVersion", "29.0.2"}, {"requestData", {{"detail", 1}}}}},
                {"type", "query_response"}}));
}

TEST_F(DevBackendRelayTest, ControlApiPadsClosesAndDropsTheAgentsRealConnection) {
  const SignedIn session = backend.sign_in_demo();
  const auto control = [&](const std::string& route, const nlohmann::json& body) {
    nlohmann::json named = body;
    named["email"] = "demo@vornix.test";
    return http_call(backend.port(), "POST", "/control/" + route, named).status;
  };
  RelayTestAgent closed{backend.port(), headers_for(session)};
  ASSERT_EQ(closed.refused_status(), std::nullopt);

  // send-raw asks for 2 MiB of padding; pings may arrive before it and are skipped.
  ASSERT_EQ(control("send-raw", {{"bytes", 2 * 1024 * 1024}}), 200u);
  std::optional<nlohmann::json> padding;
  do padding = closed.next_message();
  while (padding && padding->at("type") == "ping");
  ASSERT_TRUE(padding.has_value());
  // The expected data length is 2,097,152 − 28 = 2,097,124 characters.
  EXPECT_EQ(padding->at("data").get<std::string>().size(), 2u * 1024 * 1024 - 28);

  // With code 4000 the relay sends that code in a Close frame.
  ASSERT_EQ(control("close-relay", {{"code", 4000}}), 200u);
  EXPECT_EQ(closed.close_code_at_end(), 4000);

  RelayTestAgent dropped{backend.port(), headers_for(session)};
  ASSERT_EQ(dropped.refused_status(), std::nullopt);
  // 1006 (abnormal closure) is never sent in a Close frame, so the connection simply ends and the
  // agent reads code 0.
  ASSERT_EQ(control("close-relay", {{"code", 1006}}), 200u);
  EXPECT_EQ(dropped.close_code_at_end(), 0);
  EXPECT_EQ(agent_status().body.at("agent_connected"), false);
  // With no agent left, another close-relay answers 409.
  EXPECT_EQ(control("close-relay", {{"code", 1000}}), 409u);
}

TEST_F(DevBackendRelayTest, ControlApiAnswers504WhenTheAgentNeverAnswers) {
  RelayTestAgent silent{backend.port(), headers_for(backend.sign_in_demo())};
  ASSERT_EQ(silent.refused_status(), std::nullopt);

  const HttpReply reply = http_call(backend.port(), "POST", "/control/obs-request",
                                    {{"email", "demo@vornix.test"}, {"requestType", "GetVersion"}});

  EXPECT_EQ(reply.status, 504u);
  // The 500 ms in the message is the fixture's --control-timeout.
  EXPECT_EQ(reply.body.at("message"), "The agent sent no query_response within 500 ms");
}

// No --api-key is given, so the agent connects with an empty key; the announcement must be the
// very first message, ahead of any ping.
TEST(DevBackendAnnouncementTest, AnnouncesTheNewVersionWithItsLinksOnConnection) {
  RunningDevBackend backend{{"--announce-version", "1.1.0", "--macos-download-link",
                             "https://downloads.example.test/agent.dmg", "--windows-download-link",
                             "https://downloads.example.test/agent.msi"}};

  RelayTestAgent agent{backend.port(),
                       RelayHeaders{backend.sign_in_demo().access_token, "", "1.0.2"}};

  EXPECT_EQ(
      agent.next_message(),
      (nlohmann::json{{"type", "version_available"},
                      {"latest_version", "1.1.0"},
                      {"macos_download_link", "https://downloads.example.test/agent.dmg"},
                      {"windows_download_link", "https://downloads.example.test/agent.msi"}}));
}

TEST(DevBackendTokenLifetimeTest, ClosesTheAgentWith1008AtExpiryAndTheRefreshedTokenWorks) {
  RunningDevBackend backend{{"--access-token-lifetime", "2s"}};
  const auto port = backend.port();
  const SignedIn session = backend.sign_in_demo();
  RelayTestAgent agent{port, RelayHeaders{session.access_token, "", "1.0.2"}};
  ASSERT_EQ(agent.refused_status(), std::nullopt);

  // With a 2-second token lifetime, the close at expiry falls well within close_code_at_end's
  // 10-second guard.
  EXPECT_EQ(agent.close_code_at_end(), auth_failed);

  EXPECT_EQ(http_call(port, "GET", "/user/profile", nullptr, session.access_token).status, 401u);
  // An expired token still passes the upgrade and is closed afterwards with 1008.
  RelayTestAgent stale{port, RelayHeaders{session.access_token, "", "1.0.2"}};
  ASSERT_EQ(stale.refused_status(), std::nullopt);
  EXPECT_EQ(stale.close_code_at_end(), auth_failed);
  // The refresh token outlives the access token and still yields a working access token.
  const HttpReply refresh =
      http_call(port, "POST", "/user/auth/refresh", {{"refresh_token", session.refresh_token}});
  ASSERT_EQ(refresh.status, 200u);
  const std::string renewed = refresh.body.at("data").at("access_token");
  EXPECT_EQ(http_call(port, "GET", "/user/profile", nullptr, renewed).status, 200u);
}

// A generated password as the start-up banner prints it.
std::string printed_password(RunningDevBackend& backend, const std::string& email) {
  // Matches a banner row: the e-mail, one more word, then "password: " and the password up to a
  // space or the end of the line.
  const std::regex row{email + " +[^ ]+ +password: ([^ \n]+)\n"};
  const std::string output = backend.process().standard_output();
  std::smatch found;
  // Empty when no row matches, which the restart test rejects.
  return std::regex_search(output, found, row) ? found[1].str() : std::string{};
}

TEST(DevBackendStateFileTest, ARestartKeepsTheAgentsSessionAndThePrintedPasswords) {
  namespace fs = std::filesystem;
  const vornix::testing::TemporaryFolder folder;
  const std::string state_file = (folder.path() / "state.json").string();
  // Both runs use the same state file, so the second run starts from what the first one saved.
  const std::vector<std::string> options{"--state-file", state_file, "--ping-interval", "100ms"};
  SignedIn agent_session;
  SignedIn refreshed_later;
  std::string alice_password;
  {
    RunningDevBackend before{options};
    agent_session = before.sign_in_demo();
    // A second session, used only for its refresh token after the restart.
    refreshed_later = before.sign_in_demo();
    alice_password = printed_password(before, "alice@vornix.test");
    RelayTestAgent agent{before.port(), RelayHeaders{agent_session.access_token, "", "1.0.2"}};
    ASSERT_TRUE(agent.next_message().has_value());
    // On SIGTERM the agent must see 1001 and the process must exit with 0.
    before.process().signal(SIGTERM);
    EXPECT_EQ(agent.close_code_at_end(), 1001);
    ASSERT_EQ(before.process().wait_for_exit(10s), 0);
  }
  // The state file keeps sessions and passwords, so only the owner may read or write it.
  EXPECT_EQ(fs::status(state_file).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  RunningDevBackend after{options};

  RelayTestAgent agent{after.port(), RelayHeaders{agent_session.access_token, "", "1.0.2"}};
  // The access token from before the restart still opens the relay.
  EXPECT_EQ(agent.next_message(), (nlohmann::json{{"type", "ping"}}));
  EXPECT_EQ(http_call(after.port(), "POST", "/user/auth/refresh",
                      {{"refresh_token", refreshed_later.refresh_token}})
                .status,
            200u);
  ASSERT_FALSE(alice_password.empty());
  // The generated password is printed again unchanged and still signs in.
  EXPECT_EQ(printed_password(after, "alice@vornix.test"), alice_password);
  EXPECT_EQ(http_call(after.port(), "POST", "/user/auth/login",
                      {{"email", "alice@vornix.test"}, {"password", alice_password}})
                .status,
            200u);
}

TEST(DevBackendStateFileTest, RefusesToStartFromAMalformedStateFileInOneLine) {
  const vornix::testing::TemporaryFolder folder;
  // Valid JSON with the wrong type for "accounts"; the single error line must name both the file
  // and the field.
  folder.write("state.json", R"({"accounts": 7, "sessions": []})");
  const std::string state_file = (folder.path() / "state.json").string();

  // Started as a bare child process with port 0, because it is expected to fail before serving
  // anything.
  vornix::testing::ChildProcess run{VORNIX_DEV_BACKEND_PATH,
                                    {"--port", "0", "--state-file", state_file}};

  // Exit code 2, as for bad command-line options below, and nothing on standard output.
  EXPECT_EQ(run.wait_for_exit(10s), 2);
  EXPECT_EQ(run.standard_error(),
            "vornix-dev-backend: state file " + state_file + ": \"accounts\" is not an array\n");
  EXPECT_EQ(run.standard_output(), "");
}

TEST(DevBackendProcessTest, StopsOnSigtermAfterClosingAgentsWith1001) {
  RunningDevBackend backend;
  RelayTestAgent agent{backend.port(),
                       RelayHeaders{backend.sign_in_demo().access_token, "", "1.0.2"}};
  ASSERT_EQ(agent.refused_status(), std::nullopt);

  backend.process().signal(SIGTERM);

  EXPECT_EQ(agent.close_code_at_end(), 1001);
  EXPECT_EQ(backend.process().wait_for_exit(10s), 0);
}

TEST(DevBackendProcessTest, RefusesAPortThatIsTaken) {
  RunningDevBackend first;

  vornix::testing::ChildProcess second{VORNIX_DEV_BACKEND_PATH,
                                       {"--port", std::to_string(first.port())}};

  // Exit code 1, unlike the 2 for bad options, when the first backend already holds the port.
  EXPECT_EQ(second.wait_for_exit(10s), 1);
  EXPECT_NE(
      second.standard_error().find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
      std::string::npos);
}

// output_start and error_start are prefixes; an empty one accepts any output.
struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  int exit_code;
  std::string output_start;
  std::string error_start;
};

// Makes gtest print a case by its name instead of its raw bytes.
void PrintTo(const CommandLineCase& test_case, std::ostream* out) { *out << test_case.name; }

class DevBackendCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(DevBackendCommandLineTest, AnswersAndExits) {
  vornix::testing::ChildProcess run{VORNIX_DEV_BACKEND_PATH, GetParam().arguments};

  EXPECT_EQ(run.wait_for_exit(10s), GetParam().exit_code);
  EXPECT_EQ(run.standard_output().substr(0, GetParam().output_start.size()),
            GetParam().output_start);
  EXPECT_EQ(run.standard_error().substr(0, GetParam().error_start.size()), GetParam().error_start);
}

// The name function gives each case its name, for example
// Cases/DevBackendCommandLineTest.AnswersAndExits/help.
INSTANTIATE_TEST_SUITE_P(
    Cases, DevBackendCommandLineTest,
    ::testing::Values(
        CommandLineCase{"help", {"--help"}, 0, "Usage: vornix-dev-backend", ""},
        CommandLineCase{
            "unknown",
            {"--frobnicate"},
            2,
            "",
            "vornix-dev-backend: unknown option '--frobnicate'\nUsage: vornix-dev-backend"},
        CommandLineCase{"bad_value",
                        {"--ping-interval", "soon"},
                        2,
                        "",
                        "vornix-dev-backend: --ping-interval: not a duration: 'soon'\n"}),
    [](const auto& test) { return std::string{test.param.name}; });

}  // namespace
}  // namespace vornix::dev_backend
