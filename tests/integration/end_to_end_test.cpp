// The agent's main job end to end: the dev backend, real OBS Studio and the agent between them,
// signed in as the demo account. Runs inside with-private-keyring.

#include "core/agent.hpp"

#include "integration/dev_backend_client.hpp"
#include "integration/running_dev_backend.hpp"
#include "integration/throwaway_secret.hpp"
#include "store/platform_credential_store.hpp"
#include "store/settings_json.hpp"
#include "support/child_process.hpp"
#include "support/memory_credential_store.hpp"
#include "support/obs_studio.hpp"
#include "support/occurrences.hpp"
#include "support/temporary_folder.hpp"
#include "support/timeline.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using dev_backend::testing::http_call;
using dev_backend::testing::HttpReply;
using dev_backend::testing::RunningDevBackend;
using nlohmann::json;
using testing::ChildProcess;
using testing::eventually;
using testing::occurrences;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string agent_program = VORNIX_AGENT_PATH;
const std::string demo_email = "demo@vornix.test";
const std::string relay_up = R"(relay-status {"connected":true})";
const std::string relay_down = R"(relay-status {"connected":false})";

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("VORNIX_PRIVATE_KEYRING"), nullptr)
        << "run this test through tests/integration/with-private-keyring";
    running_backend.emplace(backend_options());
  }

  // Pings often, so that the agent answers some; announces a version to each agent; lets a
  // refreshed token's connection live 1 s.
  virtual std::vector<std::string> backend_options() const {
    return {"--ping-interval", "1s", "--announce-version", "1.1.0", "--refresh-grace", "1s"};
  }

  RunningDevBackend& backend() { return *running_backend; }
  const RunningDevBackend& backend() const { return *running_backend; }

  void TearDown() override {
    for (const char* account : {"accessToken", "refreshToken", "obsPassword"}) keyring->write(account, "");
  }

  std::string backend_url() const { return "ws://127.0.0.1:" + std::to_string(backend().port()); }

  // An OBS request sent to the demo account's agent through the dev backend's control API.
  HttpReply obs_request(const std::string& request_type) const {
    return http_call(backend().port(), "POST", "/control/obs-request",
                     {{"email", demo_email}, {"requestType", request_type}});
  }

  // What the dev backend knows of the demo account's agent.
  json agent_report() const {
    return http_call(backend().port(), "GET", "/control/agent-status?email=" + demo_email).body;
  }

  bool agent_status_is(const json& status) const {
    return eventually([&] { return agent_report().value("agent_status", json{}) == status; }, 20s);
  }

  // OBS's own answers, as they come back through the relay.
  void expect_real_obs_answers() const {
    const HttpReply version = obs_request("GetVersion");
    ASSERT_EQ(version.status, 200u) << version.body.dump();
    EXPECT_EQ(version.body.value("type", ""), "query_response");
    const json& about = version.body.at("responseData");
    EXPECT_TRUE(about.at("obsVersion").is_string());
    EXPECT_EQ(about.at("rpcVersion"), 1);
    EXPECT_THAT(about.at("availableRequests").get<std::vector<std::string>>(),
                ::testing::Contains("GetSceneList"));

    const HttpReply scenes = obs_request("GetSceneList");
    ASSERT_EQ(scenes.status, 200u) << scenes.body.dump();
    const json& list = scenes.body.at("responseData");
    const auto current = list.at("currentProgramSceneName").get<std::string>();
    bool listed = false;
    for (const auto& scene : list.at("scenes")) listed = listed || scene.at("sceneName") == current;
    EXPECT_TRUE(listed) << list.dump();
  }

  // The agent program as a user on a server runs it: signed in from the command line, then
  // headless, with OBS's settings stored. Answers once both links are up.
  ChildProcess& start_signed_in_headless_agent() {
    AgentSettings settings;
    settings.obs_host = "127.0.0.1";
    settings.obs_port = obs.port();
    settings.vornix_backend_url = backend_url();
    data_home.write("com.vornix.agent/settings.json", settings_file_text(settings));
    EXPECT_TRUE(keyring->write("obsPassword", obs_password));
    const std::map<std::string, std::string> environment{{"XDG_DATA_HOME", data_home.path().string()},
                                                         {"XDG_RUNTIME_DIR", (data_home.path() / "run").string()}};

    data_home.write("password", backend().demo_password() + "\n");
    login.emplace(agent_program, std::vector<std::string>{"login", "--email", demo_email, "--backend", backend_url()},
                  environment, data_home.path() / "password");
    EXPECT_EQ(login->wait_for_exit(30s), 0) << login->standard_error();
    access_token = keyring->read("accessToken").value_or("");
    EXPECT_FALSE(access_token.empty());

    ChildProcess& agent = headless_agent.emplace(agent_program, std::vector<std::string>{"--headless"}, environment);
    EXPECT_TRUE(eventually(
        [&] {
          const std::string output = agent.standard_output();
          return output.find("[Relay] connected\n") != std::string::npos &&
                 output.find("[OBS] connected") != std::string::npos;
        },
        30s))
        << agent.standard_output() << agent.standard_error();
    return agent;
  }

  const std::string obs_password = testing::throwaway_secret();
  testing::ObsStudio obs{obs_password};
  std::optional<RunningDevBackend> running_backend;
  std::optional<ChildProcess> login;
  std::optional<ChildProcess> headless_agent;
  std::string access_token;
  testing::TemporaryFolder data_home;
  std::unique_ptr<CredentialStore> keyring = make_platform_credential_store();
};

TEST_F(EndToEndTest, TheHeadlessAgentCarriesRequestsToObsUntilItsSessionIsRevoked) {
  ChildProcess& agent = start_signed_in_headless_agent();
  EXPECT_THAT(agent.standard_output(),
              HasSubstr("[Relay] connecting to " + backend_url() + "/user/obs-agent/relay\n"));
  EXPECT_TRUE(eventually([&] {
    return agent.standard_output().find("[Relay] newer version available: 1.1.0\n") != std::string::npos;
  }));
  const json report = agent_report();
  EXPECT_EQ(report.at("agent_connected"), true);
  EXPECT_EQ(report.at("agent_version"), "1.0.2");

  expect_real_obs_answers();
  // The agent's lines reach its output a moment after the answers reach the backend.
  EXPECT_TRUE(eventually([&] {
    const std::string output = agent.standard_output();
    return output.find("[Relay] forwarding to OBS: GetSceneList (correlationId=Some(\"") != std::string::npos &&
           output.find("[Relay] sending OBS response for correlationId=") != std::string::npos;
  })) << agent.standard_output();
  EXPECT_TRUE(eventually([&] { return backend().process().standard_output().find(demo_email + ": pong") != std::string::npos; }))
      << "the agent answers the backend's pings";

  // When OBS goes, the backend hears of it. (It hears the OBS state on every relay connection and
  // on every change, so it knows OBS is up by now.)
  EXPECT_NE(agent_report().at("agent_status"), "disconnected");
  obs.kill();
  EXPECT_TRUE(agent_status_is("disconnected")) << agent.standard_output();

  // A revoked session: the backend closes with 1008 and the agent stops trying.
  const HttpReply revoked = http_call(backend().port(), "POST", "/user/auth/logout", nullptr, access_token);
  EXPECT_EQ(revoked.status / 100, 2u);
  ASSERT_TRUE(eventually([&] {
    return agent.standard_error().find("[Relay] closed: auth failed (1008)\n") != std::string::npos &&
           agent.standard_output().find("[Relay] disconnected\n") != std::string::npos;
  })) << agent.standard_error();
  // The agent tries to renew the session itself; the backend refuses the revoked refresh token.
  ASSERT_TRUE(eventually([&] {
    return agent.standard_error().find("[IPC] the session has expired (") != std::string::npos;
  })) << agent.standard_error();
  // Longer than the first two waits of the backoff (1 s, 2 s) together.
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(occurrences(agent.standard_output(), "[Relay] connecting to "), 1u) << agent.standard_output();
  EXPECT_EQ(occurrences(agent.standard_error(), "[IPC] the session has expired ("), 1u) << agent.standard_error();
  EXPECT_THAT(agent.standard_error(), HasSubstr("); sign in again with `vornix-agent login`\n"));
  EXPECT_EQ(agent_report().at("agent_connected"), false);

  agent.signal(SIGTERM);
  EXPECT_EQ(agent.wait_for_exit(10s), 0);
  for (const std::string& secret : {access_token, obs_password, backend().demo_password()}) {
    for (const ChildProcess* run : {&*login, &agent}) {
      EXPECT_THAT(run->standard_output(), Not(HasSubstr(secret)));
      EXPECT_THAT(run->standard_error(), Not(HasSubstr(secret)));
    }
  }
}

// Right after its server opens, OBS answers every request "not ready" (207) for a while; the agent
// counts OBS as connected only past that, so no request of the backend's gets that answer: each is
// answered with OBS's data, or at once as one for an OBS that is not connected.
TEST_F(EndToEndTest, AnObsThatIsStillStartingNeverAnswersTheBackendNotReady) {
  start_signed_in_headless_agent();
  obs.kill();
  ASSERT_TRUE(agent_status_is("disconnected"));
  obs.start();
  json answer;
  const bool answered_with_data = eventually(
      [&] {
        answer = obs_request("GetVersion").body;
        const bool not_connected = answer.value("why", "") == "OBS is not connected to the agent";
        EXPECT_TRUE(answer.contains("responseData") && (!answer["responseData"].is_null() || not_connected))
            << answer.dump();
        return answer.contains("responseData") && !answer["responseData"].is_null();
      },
      60s);
  EXPECT_TRUE(answered_with_data) << answer.dump();
}

// `vornix-agent obs --detect` reads the settings in an OBS settings folder, as it finds them in
// the user's settings folder.
std::map<std::string, std::string> with_obs_settings_in(std::map<std::string, std::string> environment,
                                                        const std::filesystem::path& obs_settings) {
  environment["XDG_CONFIG_HOME"] = obs_settings.parent_path().string();
  return environment;
}

TEST_F(EndToEndTest, ObsDetectTakesTheSettingsObsWroteAndNamesAServerSwitchedOff) {
  const std::map<std::string, std::string> environment{{"XDG_DATA_HOME", data_home.path().string()},
                                                       {"XDG_RUNTIME_DIR", (data_home.path() / "run").string()}};
  ChildProcess& agent = headless_agent.emplace(agent_program, std::vector<std::string>{"--headless"}, environment);
  ASSERT_TRUE(eventually([&] {
    ChildProcess status{agent_program, {"status"}, environment};
    status.wait_for_exit(10s);
    return status.standard_output().starts_with("agent:   running");
  }));

  // The running OBS's settings, kept by OBS: the agent connects with what was found.
  ChildProcess detect{agent_program, {"obs", "--detect"}, with_obs_settings_in(environment, obs.settings_folder())};
  ASSERT_EQ(detect.wait_for_exit(30s), 0) << detect.standard_error();
  EXPECT_THAT(detect.standard_output(), HasSubstr("Found OBS's WebSocket settings in " +
                                                  (obs.settings_folder() / "global.ini").string() + ": port " +
                                                  std::to_string(obs.port()) + ", with a password.\n"));
  EXPECT_TRUE(eventually([&] { return agent.standard_output().find("[OBS] connected") != std::string::npos; }, 30s))
      << agent.standard_output() << agent.standard_error();
  EXPECT_THAT(detect.standard_output() + detect.standard_error(), Not(HasSubstr(obs_password)));

  // OBS's first start writes settings of its own, with its server switched off.
  testing::ObsStudio first_start{testing::ObsStudio::FirstStart{}};
  first_start.kill();
  ChildProcess detect_first{agent_program, {"obs", "--detect"},
                            with_obs_settings_in(environment, first_start.settings_folder())};
  EXPECT_EQ(detect_first.wait_for_exit(30s), 0) << detect_first.standard_error();
  EXPECT_THAT(detect_first.standard_output(),
              HasSubstr("OBS's WebSocket server is switched off: in OBS, Tools → WebSocket Server Settings → Enable "
                        "WebSocket server.\n"));
}

// Tokens that expire after a few seconds, as a real backend's do after hours.
class ExpiringSessionTest : public EndToEndTest {
 protected:
  std::vector<std::string> backend_options() const override {
    return {"--ping-interval", "1s", "--access-token-lifetime", "4s"};
  }
};

TEST_F(ExpiringSessionTest, TheHeadlessAgentRenewsItsSessionAndTellsTheBackendObsIsUpOnEveryConnection) {
  ChildProcess& agent = start_signed_in_headless_agent();

  // Two expiries: each closes the relay with 1008, the agent refreshes and connects again.
  ASSERT_TRUE(eventually([&] { return occurrences(agent.standard_output(), "[Relay] connected\n") >= 3; }, 30s))
      << agent.standard_output() << agent.standard_error();
  EXPECT_GE(occurrences(agent.standard_error(), "[Relay] closed: auth failed (1008)\n"), 2u);
  EXPECT_GE(occurrences(agent.standard_output(), "[IPC] the backend refused the access token; refreshing the session\n"), 2u);
  EXPECT_THAT(agent.standard_error(), Not(HasSubstr("session has expired")));
  // OBS was up before each of the later connections: the backend heard so right away each time.
  // The agent writes its line before the status reaches the backend, so the backend's log may lag.
  const auto statuses_heard = [&] {
    return occurrences(backend().process().standard_output(), demo_email + ": agent_status connected");
  };
  eventually([&] { return statuses_heard() >= 3; }, 5s);
  EXPECT_GE(statuses_heard(), 3u) << backend().process().standard_output();
  expect_real_obs_answers();

  agent.signal(SIGTERM);
  EXPECT_EQ(agent.wait_for_exit(10s), 0);
}

// The agent's core in this process, driven through its commands as the pages drive it, so that
// the moments of sign-in, OBS connection and refresh are the test's to choose.
class EndToEndAgentTest : public EndToEndTest {
 protected:
  void start_agent() {
    AgentSettings settings;
    settings.vornix_backend_url = backend_url();
    data_home.write("settings.json", settings_file_text(settings));
    AgentOptions options;
    options.data_dir = data_home.path();
    options.credentials = std::make_unique<testing::MemoryCredentialStore>();
    options.diagnostics = &timeline;
    options.relay_timings.first_backoff = 200ms;
    options.notify = [this](const DesktopNotice& notice) {
      const std::scoped_lock lock{notices_mutex};
      notices.push_back(notice.title);
    };
    agent = std::make_unique<Agent>(std::move(options));
    agent->events().listen_to_all([this](std::string_view name, const EventPayload& payload) {
      // The links' events only: "settings-updated" would put tokens into failure messages.
      if (name == "relay-status" || name == "relay-error" || name == "obs-status") {
        timeline.event(name, payload);
      }
    });
  }

  // Calls a command as the pages do and waits for its answer.
  CommandResult call(std::string_view name, const json& arguments = json::object()) {
    auto answer = std::make_shared<std::promise<CommandResult>>();
    auto future = answer->get_future();
    const bool known = agent->dispatcher().dispatch(
        name, arguments, [answer](CommandResult result) { answer->set_value(std::move(result)); });
    if (!known) return failure<nlohmann::ordered_json>("no such command");
    if (future.wait_for(30s) != std::future_status::ready) return failure<nlohmann::ordered_json>("no answer");
    return future.get();
  }

  bool eventually_seen(const std::string& entry, std::size_t times) {
    return eventually([&] { return timeline.count(entry) >= times; }, 20s);
  }

  void sign_in_and_connect_obs() {
    ASSERT_TRUE(call("login", {{"email", demo_email}, {"password", backend().demo_password()}}));
    ASSERT_TRUE(eventually_seen(relay_up, 1)) << ::testing::PrintToString(timeline.entries());
    ASSERT_TRUE(call("connect_obs", {{"host", "127.0.0.1"}, {"port", obs.port()}, {"password", obs_password}}));
    ASSERT_TRUE(agent_status_is("connected"));
  }

  std::vector<std::string> notices_so_far() {
    const std::scoped_lock lock{notices_mutex};
    return notices;
  }

  testing::Timeline timeline;
  std::unique_ptr<Agent> agent;
  std::mutex notices_mutex;
  std::vector<std::string> notices;  // the titles of the desktop notices, in order
};

TEST_F(EndToEndAgentTest, StreamControlKeepsAScreenshotFromBeingWrittenWhereFullControlWritesIt) {
  start_agent();
  ASSERT_NO_FATAL_FAILURE(sign_in_and_connect_obs());
  const HttpReply scenes = obs_request("GetSceneList");
  ASSERT_EQ(scenes.status, 200u) << scenes.body.dump();
  const auto scene = scenes.body.at("responseData").at("currentProgramSceneName").get<std::string>();
  const auto screenshot_of = [&](const std::filesystem::path& file) {
    return http_call(backend().port(), "POST", "/control/obs-request",
                     {{"email", demo_email},
                      {"requestType", "SaveSourceScreenshot"},
                      {"requestData", {{"sourceName", scene}, {"imageFormat", "png"}, {"imageFilePath", file.string()}}}});
  };
  const auto refused_file = data_home.path() / "refused.png";
  const auto written_file = data_home.path() / "written.png";

  const auto narrowed = call("set_permission_level", {{"level", "stream_control"}});
  ASSERT_TRUE(narrowed) << narrowed.error();
  const HttpReply refused = screenshot_of(refused_file);

  ASSERT_EQ(refused.status, 200u) << refused.body.dump();
  EXPECT_EQ(refused.body.value("type", ""), "query_response");
  EXPECT_TRUE(refused.body.at("responseData").is_null()) << "answered as a request OBS failed";
  EXPECT_FALSE(std::filesystem::exists(refused_file));
  const auto entries = timeline.entries();
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const std::string& entry) {
    return entry.starts_with("out: [Relay] refused at the permission level stream_control, not sent to OBS: SaveSourceScreenshot");
  })) << ::testing::PrintToString(entries);

  ASSERT_TRUE(call("set_permission_level", {{"level", "full_control"}}));
  const HttpReply written = screenshot_of(written_file);

  ASSERT_EQ(written.status, 200u) << written.body.dump();
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(written_file); }, 10s));
  EXPECT_EQ(data_home.read("permission_level.json"), "{\n  \"level\": \"full_control\"\n}\n");

  // Through an OBS reconnection and a dropped relay connection, the log saw both, and nothing of
  // their data.
  ASSERT_TRUE(call("disconnect_obs"));
  ASSERT_TRUE(call("connect_obs", {{"host", "127.0.0.1"}, {"port", obs.port()}, {"password", obs_password}}));
  ASSERT_EQ(http_call(backend().port(), "POST", "/control/close-relay", {{"email", demo_email}, {"code", 1006}}).status, 200u);
  ASSERT_TRUE(eventually_seen(relay_up, 2)) << ::testing::PrintToString(timeline.entries());
  const auto activity = call("get_activity");
  ASSERT_TRUE(activity) << activity.error();
  std::vector<std::string> screenshot_outcomes;
  for (const auto& entry : activity->at("entries")) {
    EXPECT_EQ(entry.dump().find(refused_file.string()), std::string::npos);
    if (entry.at("requestType") == "SaveSourceScreenshot") screenshot_outcomes.push_back(entry.at("outcome"));
  }
  EXPECT_EQ(screenshot_outcomes, (std::vector<std::string>{"answered", "refused"})) << "newest first";
}

TEST_F(EndToEndAgentTest, TellsTheDesktopOfRecordingsTheServiceStartsAndStopsOnceAskedTo) {
  start_agent();
  ASSERT_NO_FATAL_FAILURE(sign_in_and_connect_obs());
  const auto recording_is = [&](bool active) {
    return eventually([&] { return obs_request("GetRecordStatus").body["responseData"]["outputActive"] == active; }, 20s);
  };

  // Off by default: a recording started is not told.
  obs_request("StartRecord");
  ASSERT_TRUE(recording_is(true));
  const auto enabled = call("set_stream_notifications", {{"enabled", true}});
  ASSERT_TRUE(enabled) << enabled.error();
  EXPECT_EQ(data_home.read("stream_notifications.json"), "{\n  \"enabled\": true\n}\n");

  obs_request("StopRecord");
  ASSERT_TRUE(recording_is(false));
  obs_request("ToggleRecord");
  ASSERT_TRUE(recording_is(true));
  // Neither a request the level refuses nor one OBS fails is told.
  ASSERT_TRUE(call("set_permission_level", {{"level", "watch_only"}}));
  obs_request("StopRecord");
  ASSERT_TRUE(call("set_permission_level", {{"level", "full_control"}}));
  obs_request("StartRecord");
  obs_request("ToggleRecord");
  ASSERT_TRUE(recording_is(false));

  EXPECT_EQ(notices_so_far(), (std::vector<std::string>{"Vornix stopped recording", "Vornix started recording",
                                                        "Vornix stopped recording"}));
}

TEST_F(EndToEndAgentTest, FollowsObsForTheBackendAndKeepsTheRelayThroughARefresh) {
  start_agent();
  const auto signed_in = call("login", {{"email", demo_email}, {"password", backend().demo_password()}});
  ASSERT_TRUE(signed_in) << signed_in.error();
  const std::string first_token = signed_in->at("accessToken");
  ASSERT_TRUE(eventually_seen(relay_up, 1)) << ::testing::PrintToString(timeline.entries());

  // With the relay up, the backend hears of each change of the OBS link.
  ASSERT_TRUE(call("connect_obs", {{"host", "127.0.0.1"}, {"port", obs.port()}, {"password", obs_password}}));
  EXPECT_TRUE(agent_status_is("connected"));
  expect_real_obs_answers();
  ASSERT_TRUE(call("disconnect_obs"));
  EXPECT_TRUE(agent_status_is("disconnected"));
  // A request OBS cannot get is answered at once, and the backend says why.
  const HttpReply unreachable = obs_request("GetVersion");
  ASSERT_EQ(unreachable.status, 200u) << unreachable.body.dump();
  EXPECT_TRUE(unreachable.body.at("responseData").is_null());
  EXPECT_EQ(unreachable.body.value("why", ""), "OBS is not connected to the agent");
  ASSERT_TRUE(call("connect_obs", {{"host", "127.0.0.1"}, {"port", obs.port()}, {"password", obs_password}}));
  EXPECT_TRUE(agent_status_is("connected"));

  const auto refreshed = call("refresh_session");
  ASSERT_TRUE(refreshed) << refreshed.error();
  ASSERT_TRUE(eventually_seen(relay_up, 2)) << ::testing::PrintToString(timeline.entries());
  const std::string second_token = agent->state().settings->snapshot().access_token;
  EXPECT_NE(second_token, first_token);
  EXPECT_EQ(http_call(backend().port(), "GET", "/user/profile", nullptr, first_token).status, 401u);
  EXPECT_EQ(http_call(backend().port(), "GET", "/user/profile", nullptr, second_token).status, 200u);

  // Past the refresh grace the backend closes whatever still uses the old token with 1008. The
  // agent, reconnected with the new one, is not concerned.
  std::this_thread::sleep_for(2s);
  expect_real_obs_answers();
  const auto entries = timeline.entries();
  EXPECT_EQ(timeline.count(relay_up), 2u) << ::testing::PrintToString(entries);
  EXPECT_EQ(timeline.count(relay_down), 1u) << ::testing::PrintToString(entries);
  for (const auto& entry : entries) EXPECT_THAT(entry, Not(HasSubstr("relay-error")));
  EXPECT_EQ(agent_report().at("agent_connected"), true);
}

}  // namespace
}  // namespace vornix
