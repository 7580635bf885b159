// `vornix-agent login` and `vornix-agent logout`, the real binary against a scripted backend, with
// a keyring of its own (run inside with-private-keyring).

#include "integration/throwaway_secret.hpp"
#include "store/platform_credential_store.hpp"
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
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::ChildProcess;
using testing::ScriptedReply;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string agent = VORNIX_AGENT_PATH;

class CommandLineSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("VORNIX_PRIVATE_KEYRING"), nullptr)
        << "run this test through tests/integration/with-private-keyring";
  }

  void TearDown() override {
    for (const char* account : {"accessToken", "refreshToken", "obsPassword"}) keyring->write(account, "");
  }

  std::string backend_url() const { return "ws://127.0.0.1:" + std::to_string(server.port()); }

  // The agent with the test's data folder, reading `input` (when given) on standard input.
  ChildProcess start(const std::vector<std::string>& arguments,
                     const std::optional<std::string>& input = std::nullopt) {
    std::optional<std::filesystem::path> input_path;
    if (input) {
      inputs.write("input", *input);
      input_path = inputs.path() / "input";
    }
    return ChildProcess{agent, arguments, {{"XDG_DATA_HOME", data_home.path().string()},
                                           {"XDG_RUNTIME_DIR", (data_home.path() / "run").string()}}, input_path};
  }

  ChildProcess log_in_with_backend() {
    return start({"login", "--email", "user@example.com", "--backend", backend_url()},
                 password + "\n");
  }

  std::optional<json> settings_file() const {
    const auto text = data_home.read("com.vornix.agent/settings.json");
    if (!text) return std::nullopt;
    return json::parse(*text);
  }

  std::string stored_secret(const char* account) const {
    return keyring->read(account).value_or("(store unreachable)");
  }

  void expect_no_secret_in_output(const ChildProcess& run) const {
    for (const std::string& secret : {password, access_token, refresh_token}) {
      EXPECT_THAT(run.standard_output(), Not(HasSubstr(secret)));
      EXPECT_THAT(run.standard_error(), Not(HasSubstr(secret)));
    }
  }

  std::string token_reply() const {
    return json{{"access_token", access_token}, {"refresh_token", refresh_token}}.dump();
  }

  const std::string password = testing::throwaway_secret();
  const std::string access_token = testing::throwaway_secret();
  const std::string refresh_token = testing::throwaway_secret();
  testing::ScriptedHttpServer server;
  testing::TemporaryFolder data_home;
  testing::TemporaryFolder inputs;
  std::unique_ptr<CredentialStore> keyring = make_platform_credential_store();
};

TEST_F(CommandLineSessionTest, LoginStoresTheTokensInTheKeyringAndTheBackendInTheFile) {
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
  server.reply({401, R"({"message":"Wrong e-mail or password"})"});

  ChildProcess login = log_in_with_backend();

  EXPECT_EQ(login.wait_for_exit(30s), 1);
  EXPECT_EQ(login.standard_error(), "vornix-agent: Wrong e-mail or password\n");
  EXPECT_EQ(stored_secret("accessToken"), "");
  EXPECT_FALSE(settings_file()) << "not even the backend URL is stored";
  expect_no_secret_in_output(login);
}

TEST_F(CommandLineSessionTest, NoPasswordOnStandardInputSendsNothing) {
  ChildProcess login = start({"login", "--email", "user@example.com", "--backend", backend_url()},
                             std::string{});

  EXPECT_EQ(login.wait_for_exit(30s), 1);
  EXPECT_EQ(login.standard_error(), "vornix-agent: no password given\n");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CommandLineSessionTest, LogoutRevokesTheStoredSessionAndClearsBothTokens) {
  server.reply({200, token_reply()});
  server.reply({204, ""});
  ChildProcess login = log_in_with_backend();
  ASSERT_EQ(login.wait_for_exit(30s), 0) << login.standard_error();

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

TEST_F(CommandLineSessionTest, SignsInAndOutThroughARunningAgent) {
  ChildProcess running = start({"--headless"});
  const auto socket = data_home.path() / "run" / "com.vornix.agent" / "agent.socket";
  ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(socket); })) << running.standard_error();
  server.reply({200, token_reply()});

  ChildProcess login = log_in_with_backend();

  ASSERT_EQ(login.wait_for_exit(30s), 0) << login.standard_error();
  EXPECT_EQ(login.standard_output(), "Signed in as user@example.com; the running agent uses this session now.\n");
  // The running agent signed in itself: its lines, its relay connection, its stored session.
  EXPECT_TRUE(testing::eventually([&] {
    return running.standard_output().find("[IPC] connecting relay to " + backend_url() + "\n") != std::string::npos;
  })) << running.standard_output();
  EXPECT_EQ(stored_secret("accessToken"), access_token);
  EXPECT_EQ(stored_secret("refreshToken"), refresh_token);
  EXPECT_EQ((*settings_file())["vornixBackendUrl"], backend_url());

  ChildProcess logout = start({"logout"});

  ASSERT_EQ(logout.wait_for_exit(30s), 0) << logout.standard_error();
  EXPECT_EQ(logout.standard_output(), "Signed out.\n");
  EXPECT_EQ(stored_secret("accessToken"), "");
  EXPECT_EQ(stored_secret("refreshToken"), "");
  const auto requests = server.requests();
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const testing::RecordedRequest& request) {
    return request.target == "/user/auth/logout" && request.header("Authorization") == "Bearer " + access_token;
  }));
  for (const ChildProcess* run : {&running, &login, &logout}) expect_no_secret_in_output(*run);
  running.signal(SIGTERM);
  EXPECT_EQ(running.wait_for_exit(30s), 0);
}

TEST_F(CommandLineSessionTest, StatusAndObsWorkOnTheFilesWhenNoAgentRuns) {
  data_home.write("com.vornix.agent/settings.json",
                  json{{"obsHost", "localhost"}, {"obsPort", 4455}, {"obsPassword", ""}, {"vornixBackendUrl", backend_url()},
                       {"accessToken", ""}, {"refreshToken", ""}, {"launchOnStartup", false}}
                      .dump());

  ChildProcess status = start({"status"});
  ASSERT_EQ(status.wait_for_exit(10s), 4) << status.standard_error();
  EXPECT_THAT(status.standard_output(), StartsWith("agent:   not running\nbackend: " + backend_url() + "\nversion: "));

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
  const json answer = json::parse(as_json.standard_output());
  EXPECT_EQ(answer["agentRunning"], false);
  EXPECT_EQ(answer["backendUrl"], backend_url());
}

TEST_F(CommandLineSessionTest, StatusAndObsGoThroughARunningAgent) {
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
  EXPECT_TRUE(testing::eventually([&] {
    ChildProcess again = start({"status", "--json"});
    if (again.wait_for_exit(10s) != 3) return false;
    const json answer = json::parse(again.standard_output());
    return answer["agentRunning"] == true && answer["obs"]["state"] == "retrying" &&
           answer["obs"]["description"] == "not connected: OBS at 127.0.0.1:1 cannot be reached; retrying";
  }));
  EXPECT_EQ(stored_secret("obsPassword"), password);
  EXPECT_EQ((*settings_file())["obsPort"], 1);
  for (const ChildProcess* run : {&running, &status, &obs}) expect_no_secret_in_output(*run);
  running.signal(SIGTERM);
  EXPECT_EQ(running.wait_for_exit(30s), 0);
}

TEST_F(CommandLineSessionTest, EachVerbExplainsItselfWithHelp) {
  for (const std::string verb : {"login", "logout", "status", "obs"}) {
    ChildProcess help = start({verb, "--help"});
    EXPECT_EQ(help.wait_for_exit(10s), 0) << verb;
    EXPECT_THAT(help.standard_output(), StartsWith("Usage: vornix-agent " + verb));
    EXPECT_THAT(help.standard_output(), HasSubstr("Exit codes: 0 "));
  }
}

TEST_F(CommandLineSessionTest, ThePasswordTypedOnATerminalIsNotEchoed) {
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

  ChildProcess typed_login{agent,
                           {"login", "--email", "user@example.com", "--backend", backend_url()},
                           {{"XDG_DATA_HOME", data_home.path().string()},
                            {"XDG_RUNTIME_DIR", (data_home.path() / "run").string()}},
                           std::filesystem::path{device}};
  ASSERT_TRUE(testing::eventually([&] {
    termios settings{};
    return ::tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO) == 0;
  })) << "echo was never turned off";
  const std::string typed = password + "\n";
  ASSERT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));

  ASSERT_EQ(typed_login.wait_for_exit(30s), 0) << typed_login.standard_error();
  std::string shown;
  ::fcntl(terminal, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (ssize_t count; (count = ::read(terminal, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(count));
  }
  EXPECT_THAT(shown, Not(HasSubstr(password)));
  EXPECT_EQ(typed_login.standard_error(), "Password: ");
  EXPECT_EQ(stored_secret("accessToken"), access_token);
  ::close(held_open);
  ::close(terminal);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string error_start;
};

class CommandLineUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CommandLineUsageTest, ExplainsAndExitsWithTwo) {
  ChildProcess run{agent, GetParam().arguments};

  EXPECT_EQ(run.wait_for_exit(10s), 2);
  EXPECT_THAT(run.standard_error(), StartsWith(GetParam().error_start + "\nUsage: vornix-agent"));
}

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
