// `vornix-agent login` and `vornix-agent logout`, the real binary against a scripted backend and
// the dev backend, with a keyring of its own (run inside with-private-keyring).

#include "integration/dev_backend_client.hpp"
#include "integration/running_dev_backend.hpp"
#include "integration/throwaway_secret.hpp"
#include "store/platform_credential_store.hpp"
#include "support/case_names.hpp"
#include "support/child_process.hpp"
#include "support/scripted_http_server.hpp"
#include "support/temporary_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using dev_backend::testing::http_call;
using dev_backend::testing::RunningDevBackend;
using nlohmann::json;
using testing::ChildProcess;
using testing::ScriptedReply;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Runs the agent binary as child processes and checks its login, logout, status and obs verbs end
// to end: exit code, standard output and error, the settings file in a per-test data folder,
// keyring entries, and which requests reach a backend. CommandLineSessionTest answers from a
// scripted HTTP server whose replies are queued before the child that will consume them starts,
// first queued for the first request. CommandLineDevBackendTest adds the real dev backend and a
// long-lived headless agent, whose socket must exist before separate login or logout processes
// run. CommandLineUsageTest runs bad argument lists with no fixture and expects exit code 2.
const std::string agent_program = VORNIX_AGENT_PATH;

// Each test gets its own throwaway secrets, scripted server, data and input folders, and a handle
// on the platform credential store. The keyring lives outside those folders, so TearDown has to
// blank it by hand.
class CommandLineSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture reads and writes the platform credential store, so it refuses to run unless the
    // wrapper script has set up a keyring of its own.
    ASSERT_NE(std::getenv("VORNIX_PRIVATE_KEYRING"), nullptr)
        << "run this test through tests/integration/with-private-keyring";
  }

  void TearDown() override {
    // Blanks rather than deletes, matching how every test reads a signed-out account:
    // stored_secret must return "". This runs after every test, so one test's tokens never leak
    // into the next test's checks.
    for (const char* account : {"accessToken", "refreshToken", "obsPassword"}) keyring->write(account, "");
  }

  std::string backend_url() const { return "ws://127.0.0.1:" + std::to_string(server.port()); }

  // The agent with the test's data folder, reading `input` (when given) on standard input.
  ChildProcess start(const std::vector<std::string>& arguments,
                     const std::optional<std::string>& input = std::nullopt) {
    // Standard input comes from a file, always named "input", so each call overwrites the previous
    // one. An empty string still creates an empty file, which is how a test gives the agent end of
    // input with no password line.
    std::optional<std::filesystem::path> input_path;
    if (input) {
      inputs.write("input", *input);
      input_path = inputs.path() / "input";
    }
    return ChildProcess{agent_program, arguments, folders(), input_path};
  }

  std::map<std::string, std::string> folders() const {
    // Both variables point into the test's own folder. That is why the settings file is found at
    // com.vornix.agent/settings.json under it, and a running agent's socket under
    // run/com.vornix.agent.
    return {{"XDG_DATA_HOME", data_home.path().string()}, {"XDG_RUNTIME_DIR", (data_home.path() / "run").string()}};
  }

  ChildProcess log_in_with_backend() {
    // The newline ends the password line. A reply for the login request must already be queued on
    // server before this is called.
    return start({"login", "--email", "user@example.com", "--backend", backend_url()},
                 password + "\n");
  }

  std::optional<json> settings_file() const {
    // An empty optional means no file, which lets a failed login prove nothing was written. A file
    // that exists but is not JSON makes json::parse throw and fails the test.
    const auto text = data_home.read("com.vornix.agent/settings.json");
    if (!text) return std::nullopt;
    return json::parse(*text);
  }

  std::string stored_secret(const char* account) const {
    // An empty answer from the store becomes a marker text, not "". A store that cannot be read
    // therefore fails the checks that expect an empty account.
    return keyring->read(account).value_or("(store unreachable)");
  }

  void expect_no_secret_in_output(const ChildProcess& run) const {
    // Searches both streams for each of the three secrets: the password typed on standard input
    // and both tokens from the backend reply.
    for (const std::string& secret : {password, access_token, refresh_token}) {
      EXPECT_THAT(run.standard_output(), Not(HasSubstr(secret)));
      EXPECT_THAT(run.standard_error(), Not(HasSubstr(secret)));
    }
  }

  std::string token_reply() const {
    // Snake_case field names as the backend sends them; the agent stores them under the camelCase
    // keyring accounts accessToken and refreshToken.
    return json{{"access_token", access_token}, {"refresh_token", refresh_token}}.dump();
  }

  // Three separate values per test, so a check that a stored token equals access_token also tells
  // it apart from the refresh token and the password.
  const std::string password = testing::throwaway_secret();
  const std::string access_token = testing::throwaway_secret();
  const std::string refresh_token = testing::throwaway_secret();
  testing::ScriptedHttpServer server;
  testing::TemporaryFolder data_home;
  testing::TemporaryFolder inputs;
  // The same platform store the agent writes to, so the test reads exactly what the agent stored.
  std::unique_ptr<CredentialStore> keyring = make_platform_credential_store();
};

TEST_F(CommandLineSessionTest, LoginStoresTheTokensInTheKeyringAndTheBackendInTheFile) {
  // A single queued 200 reply. The checks then follow the token pair into the keyring, only the
  // URL into settings.json with its token fields left empty, and the email and typed password into
  // the request body.
  server.reply({200, token_reply()});

  ChildProcess login = log_in_with_backend();

  ASSERT_EQ(login.wait_for_exit(30s), 0) << login.standard_error();
  EXPECT_EQ(stored_secret("accessToken"), access_token);
  EXPECT_EQ(stored_secret("refreshToken"), refresh_token);
  const auto settings = settings_file();
  ASSERT_TRUE(settings);
  EXPECT_EQ((*settings)["vornixBackendUrl"], backend_url());
  EXPECT_EQ((*settings)["accessToken"], "");
  EXPECT_EQ((*settings)["refreshToken"], "");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/user/auth/login");
  EXPECT_EQ(server.requests()[0].body,
            json({{"email", "user@example.com"}, {"password", password}}).dump());
  EXPECT_THAT(login.standard_output(),
              StartsWith("[IPC] login attempt { email: user@example.com, url: http://127.0.0.1:" +
                         std::to_string(server.port()) + "/user/auth/login }\n"));
  expect_no_secret_in_output(login);
}

TEST_F(CommandLineSessionTest, AWrongPasswordExitsWithTheBackendsMessageAndStoresNothing) {
  // On a 401 with a message field, the agent prints that message after its program-name prefix and
  // exits 1, writing neither the keyring nor the settings file.
  server.reply({401, R"({"message":"Wrong e-mail or password"})"});

  ChildProcess login = log_in_with_backend();

  EXPECT_EQ(login.wait_for_exit(30s), 1);
  EXPECT_EQ(login.standard_error(), "vornix-agent: Wrong e-mail or password\n");
  EXPECT_EQ(stored_secret("accessToken"), "");
  EXPECT_FALSE(settings_file()) << "not even the backend URL is stored";
  expect_no_secret_in_output(login);
}

TEST_F(CommandLineSessionTest, NoPasswordOnStandardInputSendsNothing) {
  // The empty input file gives end of input before any line. No reply is queued, so the empty
  // request list proves the agent gave up before contacting the server.
  ChildProcess login = start({"login", "--email", "user@example.com", "--backend", backend_url()},
                             std::string{});

  EXPECT_EQ(login.wait_for_exit(30s), 1);
  EXPECT_EQ(login.standard_error(), "vornix-agent: no password given\n");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CommandLineSessionTest, LogoutRevokesTheStoredSessionAndClearsBothTokens) {
  // Both replies are queued up front: the 200 answers the login and the 204 answers the later
  // logout.
  server.reply({200, token_reply()});
  server.reply({204, ""});
  ChildProcess login = log_in_with_backend();
  ASSERT_EQ(login.wait_for_exit(30s), 0) << login.standard_error();

  // Logout takes no email or backend. It uses the URL and access token that the login above
  // stored, as the target and Authorization header checked below show.
  ChildProcess logout = start({"logout"});

  ASSERT_EQ(logout.wait_for_exit(30s), 0) << logout.standard_error();
  EXPECT_EQ(logout.standard_output(), "Signed out.\n");
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].target, "/user/auth/logout");
  EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer " + access_token);
  EXPECT_EQ(stored_secret("accessToken"), "");
  EXPECT_EQ(stored_secret("refreshToken"), "");
  const auto settings = settings_file();
  ASSERT_TRUE(settings);
  EXPECT_EQ((*settings)["vornixBackendUrl"], backend_url()) << "only the session goes";
  expect_no_secret_in_output(logout);
}

TEST_F(CommandLineSessionTest, LogoutForgetsTheSessionEvenWhenTheBackendCannotBeTold) {
  struct Case {
    const char* name;
    ScriptedReply logout_reply;
    std::string reason_start;
  };
  // The 503 reason is given in full, closing parenthesis included. The transport failure's text
  // goes on with the host and port, so only its start is matched.
  const Case cases[] = {
      {"refused", {503, R"({"message":"down"})"}, "the backend answered 503 Service Unavailable)"},
      {"dropped", {200, "", {}, ScriptedReply::Shape::no_reply}, "error sending request to http://127.0.0.1:"},
  };
  // Every round signs in afresh, because the previous round's logout cleared the tokens, and
  // queues a login reply followed by the case's logout reply.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.reply({200, token_reply()});
    server.reply(c.logout_reply);
    ChildProcess login = log_in_with_backend();
    ASSERT_EQ(login.wait_for_exit(30s), 0) << login.standard_error();

    ChildProcess logout = start({"logout"});

    // Exit 1 with an empty standard output even though the local session is gone. The partial
    // failure is reported only on standard error.
    EXPECT_EQ(logout.wait_for_exit(30s), 1);
    EXPECT_EQ(logout.standard_output(), "");
    // After the line that the backend call writes itself.
    EXPECT_THAT(logout.standard_error(),
                HasSubstr("\nvornix-agent: signed out here, but the backend could not be told (" + c.reason_start));
    EXPECT_THAT(logout.standard_error(), HasSubstr("); the session may stay valid there until it expires\n"));
    EXPECT_EQ(stored_secret("accessToken"), "");
    EXPECT_EQ(stored_secret("refreshToken"), "");
    expect_no_secret_in_output(logout);
  }
}

// The agent as a server runs it, headless, signed in through the command line to the real dev
// backend, whose control API tells whether the agent's relay is connected.
class CommandLineDevBackendTest : public CommandLineSessionTest {
 protected:
  std::string dev_backend_url() const { return "ws://127.0.0.1:" + std::to_string(dev_backend->port()); }

  bool relay_connected() const {
    const auto report = http_call(dev_backend->port(), "GET", "/control/agent-status?email=" + demo_email);
    // A report without agent_connected counts as not connected, because value falls back to false.
    return report.body.value("agent_connected", false);
  }

  // Starts the agent and signs the demo account in through it; answers once its relay is up.
  ChildProcess& start_signed_in_agent() {
    // Kept in the fixture's optional so it outlives this call and stop_agent can signal it;
    // emplacing again destroys any previous agent.
    ChildProcess& agent = running.emplace(agent_program, std::vector<std::string>{"--headless"}, folders());
    const auto socket = data_home.path() / "run" / "com.vornix.agent" / "agent.socket";
    // The socket appearing shows the headless agent is ready before the login process looks for
    // it.
    EXPECT_TRUE(testing::eventually([&] { return std::filesystem::exists(socket); })) << agent.standard_error();
    ChildProcess login = start({"login", "--email", demo_email, "--backend", dev_backend_url()},
                               dev_backend->demo_password() + "\n");
    EXPECT_EQ(login.wait_for_exit(30s), 0) << login.standard_error();
    // This wording, unlike the scripted tests' output, shows that login handed the session to the
    // running agent.
    EXPECT_EQ(login.standard_output(), "Signed in as " + demo_email + "; the running agent uses this session now.\n");
    // The relay connects after login has already returned, so this polls the control API until the
    // backend reports the connection.
    EXPECT_TRUE(testing::eventually([&] { return relay_connected(); })) << agent.standard_error();
    return agent;
  }

  // Expects a clean exit 0 on SIGTERM. It needs running to have been filled by
  // start_signed_in_agent.
  void stop_agent() {
    running->signal(SIGTERM);
    EXPECT_EQ(running->wait_for_exit(30s), 0);
  }

  const std::string demo_email = "demo@vornix.test";
  std::optional<RunningDevBackend> dev_backend;
  std::optional<ChildProcess> running;
};

TEST_F(CommandLineDevBackendTest, SignsInAndOutThroughARunningAgent) {
  dev_backend.emplace();
  ChildProcess& agent = start_signed_in_agent();
  // The running agent signed in itself: its lines, its relay connection, its stored session.
  EXPECT_THAT(agent.standard_output(), HasSubstr("[IPC] connecting relay to " + dev_backend_url() + "\n"));
  // Kept so the test can show after logout that the backend revoked it: a profile call with it
  // must then get 401.
  const std::string access = stored_secret("accessToken");
  EXPECT_FALSE(access.empty());
  EXPECT_FALSE(stored_secret("refreshToken").empty());
  EXPECT_EQ((*settings_file())["vornixBackendUrl"], dev_backend_url());

  ChildProcess logout = start({"logout"});

  ASSERT_EQ(logout.wait_for_exit(30s), 0) << logout.standard_error();
  EXPECT_EQ(logout.standard_output(), "Signed out.\n");
  EXPECT_EQ(stored_secret("accessToken"), "");
  EXPECT_EQ(stored_secret("refreshToken"), "");
  EXPECT_EQ(http_call(dev_backend->port(), "GET", "/user/profile", nullptr, access).status, 401u) << "revoked";
  EXPECT_TRUE(testing::eventually([&] { return !relay_connected(); }));
  EXPECT_THAT(agent.standard_error(), Not(HasSubstr("[IPC]"))) << "no refresh of the ended session";
  expect_no_secret_in_output(logout);
  stop_agent();
}

TEST_F(CommandLineDevBackendTest, ASignOutTheBackendRefusesStillEndsTheSessionHere) {
  // The option makes the dev backend refuse sign-outs with 503, so logout takes its
  // partial-failure path while an agent runs.
  dev_backend.emplace(std::vector<std::string>{"--refuse-logout", "503"});
  ChildProcess& agent = start_signed_in_agent();
  const std::string access = stored_secret("accessToken");

  ChildProcess logout = start({"logout"});

  EXPECT_EQ(logout.wait_for_exit(30s), 1);
  EXPECT_EQ(logout.standard_output(), "");
  // The whole standard error is matched exactly here. With an agent running, the line written by
  // the backend call goes to the agent's standard error instead, as the next check shows.
  EXPECT_EQ(logout.standard_error(),
            "vornix-agent: signed out here, but the backend could not be told (the backend answered 503 Service "
            "Unavailable); the session may stay valid there until it expires\n");
  EXPECT_THAT(agent.standard_error(), HasSubstr("[IPC] logout: failed to revoke session on the backend: the backend "
                                                "answered 503 Service Unavailable\n"));
  EXPECT_EQ(stored_secret("accessToken"), "");
  EXPECT_EQ(stored_secret("refreshToken"), "");
  // The session still holds at the backend: only the agent itself keeps the service away from OBS.
  EXPECT_EQ(http_call(dev_backend->port(), "GET", "/user/profile", nullptr, access).status, 200u);
  EXPECT_TRUE(testing::eventually([&] { return !relay_connected(); }));
  // Sending a request through the control API shows the relay is gone from the backend's side, not
  // only in the agent's status report.
  const auto request = http_call(dev_backend->port(), "POST", "/control/obs-request",
                                 {{"email", demo_email}, {"requestType", "GetVersion"}});
  EXPECT_EQ(request.status, 409u) << "no agent to carry it";
  ChildProcess status = start({"status"});
  // Exit 3 with the agent running but not signed in, the same code a freshly started, never
  // signed-in agent gives.
  EXPECT_EQ(status.wait_for_exit(10s), 3);
  EXPECT_THAT(status.standard_output(), HasSubstr("relay:   not connected: not signed in (vornix-agent login)\n"));
  stop_agent();
}

TEST_F(CommandLineDevBackendTest, AFailedSignInAtAnotherBackendLeavesTheSessionWithItsOwn) {
  dev_backend.emplace();
  start_signed_in_agent();
  const std::string access = stored_secret("accessToken");
  const std::string refresh = stored_secret("refreshToken");
  // The 401 is queued on the scripted server, the other backend; the dev backend keeps serving the
  // running agent.
  server.reply({401, R"({"message":"Wrong e-mail or password"})"});

  ChildProcess login = log_in_with_backend();

  EXPECT_EQ(login.wait_for_exit(30s), 1);
  EXPECT_EQ(login.standard_error(), "vornix-agent: Wrong e-mail or password\n");
  // The failed login must leave the backend URL and both tokens exactly as the earlier sign-in
  // stored them.
  EXPECT_EQ((*settings_file())["vornixBackendUrl"], dev_backend_url());
  EXPECT_EQ(stored_secret("accessToken"), access);
  EXPECT_EQ(stored_secret("refreshToken"), refresh);
  // The backend refuses the relay's token: the agent renews its session where that came from.
  ASSERT_EQ(http_call(dev_backend->port(), "POST", "/control/close-relay", {{"email", demo_email}, {"code", 1008}}).status,
            200u);
  // The refresh token changes only once the agent has renewed its session. The request count on
  // the scripted server then shows that the renewal went to the dev backend.
  EXPECT_TRUE(testing::eventually([&] {
    const std::string renewed = stored_secret("refreshToken");
    return !renewed.empty() && renewed != refresh;
  })) << running->standard_error();
  EXPECT_TRUE(testing::eventually([&] { return relay_connected(); }));
  ASSERT_EQ(server.requests().size(), 1u) << "nothing but the sign-in went to the other backend";
  EXPECT_EQ(server.requests()[0].target, "/user/auth/login");
  stop_agent();
}

TEST_F(CommandLineSessionTest, StatusAndObsWorkOnTheFilesWhenNoAgentRuns) {
  // A complete settings file written by hand, with no agent ever started, so status and obs have
  // only the files to work on.
  data_home.write("com.vornix.agent/settings.json",
                  json{{"obsHost", "localhost"}, {"obsPort", 4455}, {"obsPassword", ""}, {"vornixBackendUrl", backend_url()},
                       {"accessToken", ""}, {"refreshToken", ""}, {"launchOnStartup", false}}
                      .dump());

  ChildProcess status = start({"status"});
  // Exit 4 when no agent runs, where a running agent gives 3.
  ASSERT_EQ(status.wait_for_exit(10s), 4) << status.standard_error();
  EXPECT_THAT(status.standard_output(), StartsWith("agent:   not running\nbackend: " + backend_url() + "\nversion: "));

  // Like login, obs reads its password from standard input; it goes to the keyring, not the file.
  ChildProcess obs = start({"obs", "--host", "studio.local", "--port", "4460"}, password + "\n");
  ASSERT_EQ(obs.wait_for_exit(30s), 0) << obs.standard_error();
  EXPECT_EQ(obs.standard_output(), "OBS settings stored; the agent connects to OBS at studio.local:4460 when it starts.\n");
  const auto settings = settings_file();
  ASSERT_TRUE(settings);
  EXPECT_EQ((*settings)["obsHost"], "studio.local");
  EXPECT_EQ((*settings)["obsPort"], 4460);
  EXPECT_EQ((*settings)["obsPassword"], "") << "the password goes to the credential store";
  EXPECT_EQ((*settings)["vornixBackendUrl"], backend_url());
  EXPECT_EQ(stored_secret("obsPassword"), password);
  expect_no_secret_in_output(obs);

  ChildProcess as_json = start({"status", "--json"});
  ASSERT_EQ(as_json.wait_for_exit(10s), 4);
  // The --json form must be nothing but one JSON document on standard output, or parse throws.
  const json answer = json::parse(as_json.standard_output());
  EXPECT_EQ(answer["agentRunning"], false);
  EXPECT_EQ(answer["backendUrl"], backend_url());
}

TEST_F(CommandLineSessionTest, StatusAndObsGoThroughARunningAgent) {
  // A local process, not the fixture's optional, and never signed in, which the status lines below
  // report.
  ChildProcess running = start({"--headless"});
  const auto socket = data_home.path() / "run" / "com.vornix.agent" / "agent.socket";
  ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(socket); })) << running.standard_error();

  ChildProcess status = start({"status"});
  ASSERT_EQ(status.wait_for_exit(10s), 3) << status.standard_error();
  EXPECT_THAT(status.standard_output(),
              StartsWith("agent:   running\n"
                         "relay:   not connected: not signed in (vornix-agent login)\n"
                         "OBS:     not connected: not set up (vornix-agent obs, or Connect in the window)\n"));

  // Nothing listens on port 1: the running agent keeps trying, and says so.
  ChildProcess obs = start({"obs", "--host", "127.0.0.1", "--port", "1"}, password + "\n");
  ASSERT_EQ(obs.wait_for_exit(30s), 0) << obs.standard_error();
  EXPECT_THAT(obs.standard_output(), StartsWith("OBS settings stored; the running agent is connecting to OBS at 127.0.0.1:1"));
  // Polls new status processes because the retrying state appears only after the agent's first
  // failed attempt on port 1.
  EXPECT_TRUE(testing::eventually([&] {
    ChildProcess again = start({"status", "--json"});
    if (again.wait_for_exit(10s) != 3) return false;
    const json answer = json::parse(again.standard_output());
    return answer["agentRunning"] == true && answer["obs"]["state"] == "retrying" &&
           answer["obs"]["description"] == "not connected: OBS at 127.0.0.1:1 cannot be reached; retrying";
  }));
  EXPECT_EQ(stored_secret("obsPassword"), password);
  EXPECT_EQ((*settings_file())["obsPort"], 1);
  // The running agent received the password from the obs process, so its output is searched for
  // secrets too.
  for (const ChildProcess* run : {&running, &status, &obs}) expect_no_secret_in_output(*run);
  running.signal(SIGTERM);
  EXPECT_EQ(running.wait_for_exit(30s), 0);
}

TEST_F(CommandLineSessionTest, EachVerbExplainsItselfWithHelp) {
  // Each verb's help must exit 0, open with that verb's usage line and carry a summary of exit
  // codes.
  for (const std::string verb : {"login", "logout", "status", "obs"}) {
    ChildProcess help = start({verb, "--help"});
    EXPECT_EQ(help.wait_for_exit(10s), 0) << verb;
    EXPECT_THAT(help.standard_output(), StartsWith("Usage: vornix-agent " + verb));
    EXPECT_THAT(help.standard_output(), HasSubstr("Exit codes: 0 "));
  }
}

TEST_F(CommandLineSessionTest, ThePasswordTypedOnATerminalIsNotEchoed) {
  // A pseudo-terminal whose other side becomes the agent's standard input, so the agent's prompt
  // sees a terminal, not a file. O_NOCTTY keeps it from becoming the test's controlling terminal.
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  char device[128];
  ASSERT_EQ(::ptsname_r(terminal, device, sizeof device), 0);
  // Keeps the terminal open on this side too, so that its output can be read after the agent ends.
  const int held_open = ::open(device, O_RDWR | O_NOCTTY);
  ASSERT_GE(held_open, 0);
  server.reply({200, token_reply()});

  ChildProcess typed_login{agent_program,
                           {"login", "--email", "user@example.com", "--backend", backend_url()},
                           {{"XDG_DATA_HOME", data_home.path().string()},
                            {"XDG_RUNTIME_DIR", (data_home.path() / "run").string()}},
                           std::filesystem::path{device}};
  // Writing before echo is off would let the terminal echo the password back. The test therefore
  // waits until the agent has cleared ECHO.
  ASSERT_TRUE(testing::eventually([&] {
    termios settings{};
    return ::tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO) == 0;
  })) << "echo was never turned off";
  const std::string typed = password + "\n";
  // Written on the master side, where the terminal passes it to the agent as typed input.
  ASSERT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));

  ASSERT_EQ(typed_login.wait_for_exit(30s), 0) << typed_login.standard_error();
  std::string shown;
  ::fcntl(terminal, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (ssize_t count; (count = ::read(terminal, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(count));
  }
  EXPECT_THAT(shown, Not(HasSubstr(password)));
  // The prompt goes to the captured standard error and nothing else does; the checks above show
  // the password never reached the terminal output.
  EXPECT_EQ(typed_login.standard_error(), "Password: ");
  EXPECT_EQ(stored_secret("accessToken"), access_token);
  ::close(held_open);
  ::close(terminal);
}

// One bad command line: the name the test gets, the arguments, and the start of the expected error
// line.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string error_start;
};

// No fixture: the agent runs with its arguments alone, without the data folder variables or a
// backend.
class CommandLineUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CommandLineUsageTest, ExplainsAndExitsWithTwo) {
  ChildProcess run{agent_program, GetParam().arguments};

  EXPECT_EQ(run.wait_for_exit(10s), 2);
  // The usage text must follow the error line at once, so both the message and where it sits are
  // checked.
  EXPECT_THAT(run.standard_error(), StartsWith(GetParam().error_start + "\nUsage: vornix-agent"));
}

// The lambda turns each name into the test's name, so names must stay unique and contain only
// letters, digits and underscores. Ports 0 and 65536 probe both ends of the range 1 to 65535, and
// "44x" a value that is not a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineUsageTest,
    ::testing::Values(
        UsageCase{"login_without_email", {"login"}, "vornix-agent: login: --email is required"},
        UsageCase{"email_without_value", {"login", "--email"},
                  "vornix-agent: login: unexpected '--email'"},
        UsageCase{"backend_not_websocket",
                  {"login", "--email", "a@b.c", "--backend", "https://backend.example"},
                  "vornix-agent: login: --backend takes a ws:// or wss:// URL"},
        UsageCase{"logout_with_option", {"logout", "--now"},
                  "vornix-agent: logout takes no options"},
        UsageCase{"status_with_unknown_option", {"status", "--yaml"}, "vornix-agent: status: unexpected '--yaml'"},
        UsageCase{"obs_without_port", {"obs", "--host", "localhost"}, "vornix-agent: obs: --host and --port are required"},
        UsageCase{"obs_port_zero", {"obs", "--host", "localhost", "--port", "0"},
                  "vornix-agent: obs: --port takes a port number from 1 to 65535"},
        UsageCase{"obs_port_too_large", {"obs", "--host", "localhost", "--port", "65536"},
                  "vornix-agent: obs: --port takes a port number from 1 to 65535"},
        UsageCase{"obs_port_not_a_number", {"obs", "--host", "localhost", "--port", "44x"},
                  "vornix-agent: obs: --port takes a port number from 1 to 65535"},
        UsageCase{"obs_empty_host", {"obs", "--host", "", "--port", "4455"},
                  "vornix-agent: obs: --host takes a host name or address"}),
    [](const auto& test) { return std::string{test.param.name}; });

}  // namespace
}  // namespace vornix
