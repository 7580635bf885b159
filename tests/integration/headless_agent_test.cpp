// Runs the real agent binary, inside with-private-keyring.

#include "integration/settings_file_text.hpp"
#include "integration/throwaway_secret.hpp"
#include "store/platform_credential_store.hpp"
#include "support/case_names.hpp"
#include "support/child_process.hpp"
#include "support/obs_studio.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;
using testing::TemporaryFolder;

// Every test here runs this one binary, whose path comes from the build through VORNIX_AGENT_PATH.
const std::string agent = VORNIX_AGENT_PATH;

// True once the agent takes connections on its socket: by then its termination signals only end
// its wait, and a socket file that a killed agent left behind refuses them.
bool listening(const std::filesystem::path& socket_path) {
  // Each call opens a fresh stream socket and closes it whether or not the connect works, so
  // polling through eventually leaves no descriptors behind; if the socket call fails, connect on
  // the bad descriptor fails too and the answer is false.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zero-filled address keeps the last byte of sun_path a terminator, so a path longer than
  // sun_path minus one byte is cut short rather than overrunning it.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Each test gets its own temporary folder, so no test meets another's settings, claim or socket.
class HeadlessAgentTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> folders() const {
    // Both data and runtime folders point into the temporary folder: settings land under it, and
    // the socket under its run subfolder.
    return {{"XDG_DATA_HOME", data_home.path().string()}, {"XDG_RUNTIME_DIR", (data_home.path() / "run").string()}};
  }

  ChildProcess start_agent() { return ChildProcess{agent, {"--headless"}, folders()}; }

  // The socket path follows from the runtime folder set in folders():
  // <data_home>/run/com.vornix.agent/agent.socket.
  bool agent_listening() const { return listening(data_home.path() / "run" / "com.vornix.agent" / "agent.socket"); }

  // Relative to data_home, which is XDG_DATA_HOME for the agent.
  std::string settings_path() const { return "com.vornix.agent/settings.json"; }

  TemporaryFolder data_home;
};

TEST_F(HeadlessAgentTest, StartsWithNothingStoredWritesNoFileAndStopsCleanlyOnSigterm) {
  ChildProcess running = start_agent();
  ASSERT_TRUE(eventually([&] { return agent_listening(); }));

  running.signal(SIGTERM);

  EXPECT_EQ(running.wait_for_exit(10s), 0);
  // read gives an empty optional when the file does not exist, so this checks that a start with
  // nothing stored creates no settings file.
  EXPECT_FALSE(data_home.read(settings_path()).has_value());
  EXPECT_EQ(running.standard_error(), "");
}

TEST_F(HeadlessAgentTest, RunsHeadlessWhenThereIsNoDisplayAndLeavesSignInLinksAlone) {
  const std::string token = testing::throwaway_secret();
  auto environment = folders();
  // insert adds only missing keys; folders() has neither display variable, so both are set, empty.
  environment.insert({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  ChildProcess running{agent, {"vornix://auth?token=" + token}, environment};
  ASSERT_TRUE(eventually([&] { return agent_listening(); }));
  // Any local user can read a process's arguments for as long as it runs.
  std::ifstream arguments_file{"/proc/" + std::to_string(running.pid()) + "/cmdline", std::ios::binary};
  // /proc/<pid>/cmdline holds the arguments separated by NUL bytes; reading in binary keeps all of
  // them, so a token in any argument would be found.
  const std::string arguments{std::istreambuf_iterator<char>{arguments_file}, {}};
  EXPECT_EQ(arguments.find(token), std::string::npos);
  EXPECT_EQ(arguments.find("vornix:"), std::string::npos);

  running.signal(SIGTERM);

  EXPECT_EQ(running.wait_for_exit(10s), 0);
  EXPECT_EQ(running.standard_error(),
            "vornix-agent: no display available, running headless\n"
            "vornix-agent: sign-in links need the window; ignored\n");
  EXPECT_FALSE(data_home.read(settings_path()).has_value()) << "the link's token was not stored";
}

TEST_F(HeadlessAgentTest, RunsOncePerUserAndASecondHeadlessStartSaysSo) {
  ChildProcess running = start_agent();
  ASSERT_TRUE(eventually([&] { return agent_listening(); }));

  ChildProcess second = start_agent();
  // Exit status 6 is the answer when the data folder is already claimed; the message names the
  // agent's folder under data_home.
  EXPECT_EQ(second.wait_for_exit(10s), 6);
  EXPECT_EQ(second.standard_error(), "vornix-agent: another agent is already running on " +
                                         (data_home.path() / "com.vornix.agent").string() +
                                         " (or a vornix-agent command is changing its settings)\n");

  // However the first one ends, its claim goes with it.
  running.signal(SIGKILL);
  // SIGKILL gives the agent no chance to tidy up, so the third start shows the claim ends with the
  // process and a leftover socket file does not block it.
  running.wait_for_exit(10s);
  ChildProcess third = start_agent();
  ASSERT_TRUE(eventually([&] { return agent_listening(); })) << third.standard_error();
  third.signal(SIGTERM);
  EXPECT_EQ(third.wait_for_exit(10s), 0);
}

TEST_F(HeadlessAgentTest, MovesAPasswordFromAnOldFileIntoTheKeyringAndNeverPrintsIt) {
  ASSERT_NE(std::getenv("VORNIX_PRIVATE_KEYRING"), nullptr)
      << "run this test through tests/integration/with-private-keyring";
  const std::string password = testing::throwaway_secret();
  // The settings start out holding the OBS password in the file; the wait below passes once the
  // agent has rewritten them with the password empty.
  data_home.write(settings_path(), testing::settings_file_text(password, "", ""));

  ChildProcess running = start_agent();
  ASSERT_TRUE(eventually([&] {
    return data_home.read(settings_path()) == testing::settings_file_text("", "", "");
  }));
  // SIGINT, like SIGTERM in the other tests, is expected to end the agent with status 0.
  running.signal(SIGINT);

  EXPECT_EQ(running.wait_for_exit(10s), 0);
  EXPECT_EQ(make_platform_credential_store()->read("obsPassword"), password);
  EXPECT_EQ(running.standard_output().find(password), std::string::npos);
  EXPECT_EQ(running.standard_error().find(password), std::string::npos);
  // Empties the keyring entry so later tests find no stored password.
  make_platform_credential_store()->write("obsPassword", "");
}

TEST_F(HeadlessAgentTest, ConnectsToObsAtStartWithTheStoredPassword) {
  const std::string password = testing::throwaway_secret();
  testing::ObsStudio obs{password};
  std::string settings = testing::settings_file_text(password, "", "");
  // "\"studio.lan\"" is 12 characters with its quotes and "4460" is 4; if the template text lacks
  // either, find gives npos and replace throws std::out_of_range.
  settings.replace(settings.find("\"studio.lan\""), 12, "\"127.0.0.1\"");
  settings.replace(settings.find("4460"), 4, std::to_string(obs.port()));
  data_home.write(settings_path(), settings);

  ChildProcess running = start_agent();

  ASSERT_TRUE(eventually([&] { return running.standard_output().find("[OBS]") != std::string::npos; })) << obs.log();
  std::string output = running.standard_output();
  // Where the machine has no system bus, the agent first says it cannot watch for wake-ups.
  if (output.starts_with("[Agent] wake-ups from sleep are not watched: ")) output.erase(0, output.find('\n') + 1);
  EXPECT_EQ(output, "[OBS] connected, rpcVersion=1\n");
  running.signal(SIGTERM);
  EXPECT_EQ(running.wait_for_exit(10s), 0);
  EXPECT_EQ(running.standard_error(), "");
  make_platform_credential_store()->write("obsPassword", "");
}

TEST_F(HeadlessAgentTest, OneAgentPerDataFolderWhereverItsSocketIsAndTheVerbsLeaveItsFilesAlone) {
  ChildProcess running = start_agent();
  ASSERT_TRUE(eventually([&] { return agent_listening(); }));
  const std::string settings_before = data_home.read(settings_path()).value_or("(none)");
  data_home.write("password", testing::throwaway_secret() + "\n");
  // Another session's view: no runtime folder named, so the socket is looked for elsewhere.
  auto elsewhere = folders();
  // An empty runtime folder sends the socket lookup elsewhere, yet the second start must still
  // exit with 6, because the claim is on the data folder and not on the socket.
  elsewhere["XDG_RUNTIME_DIR"] = "";
  elsewhere["XDG_STATE_HOME"] = (data_home.path() / "state").string();

  ChildProcess second{agent, {"--headless"}, elsewhere};
  EXPECT_EQ(second.wait_for_exit(10s), 6) << second.standard_error();
  const std::vector<std::vector<std::string>> verbs{
      {"status"}, {"logout"}, {"login", "--email", "user@example.com"}, {"obs", "--host", "127.0.0.1", "--port", "4455"}};
  for (const auto& verb : verbs) {
    // The password file is handed to every verb, so a login that got as far as asking for a
    // password would find one and could not hang waiting for input.
    ChildProcess run{agent, verb, elsewhere, data_home.path() / "password"};
    EXPECT_EQ(run.wait_for_exit(10s), 6) << verb.front() << ": " << run.standard_error();
    // rfind with position 0 matches only at the start, so this is a starts-with check.
    EXPECT_EQ(run.standard_error().rfind("vornix-agent: another agent (or vornix-agent command) is using " +
                                             (data_home.path() / "com.vornix.agent").string(),
                                         0),
              0U)
        << run.standard_error();
  }
  // Every verb was refused before touching anything, so the settings file reads as it did before,
  // or stays absent ("(none)").
  EXPECT_EQ(data_home.read(settings_path()).value_or("(none)"), settings_before);
  EXPECT_TRUE(agent_listening()) << "the running agent was left alone";
  running.signal(SIGTERM);
  EXPECT_EQ(running.wait_for_exit(10s), 0);
}

TEST_F(HeadlessAgentTest, AProfileNameTooLongForTheSocketEndsWithItsOwnStatusAndTheReason) {
  auto environment = folders();
  // A 100-character profile name makes the socket path too long; both the headless start and
  // status end with status 5 and name the profile variable.
  environment["VORNIX_PROFILE"] = std::string(100, 'p');
  const std::vector<std::vector<std::string>> runs{{"--headless"}, {"status"}};
  for (const auto& arguments : runs) {
    ChildProcess run{agent, arguments, environment};
    EXPECT_EQ(run.wait_for_exit(10s), 5) << arguments.front() << ": " << run.standard_error();
    EXPECT_EQ(run.standard_error().rfind("vornix-agent: the agent's socket ", 0), 0U) << run.standard_error();
    EXPECT_NE(run.standard_error().find("choose a shorter profile name (VORNIX_PROFILE)"), std::string::npos);
  }
}

// One command-line case: name becomes the test's name through the lambda in the instantiation, and
// output_start and error_start are prefixes the streams must start with.
struct OptionCase {
  const char* name;
  std::vector<std::string> arguments;
  int exit_code;
  std::string output_start;
  std::string error_start;
};

class AgentOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(AgentOptionsTest, AnswersAndExits) {
  ChildProcess run{agent, GetParam().arguments};

  EXPECT_EQ(run.wait_for_exit(10s), GetParam().exit_code);
  // substr with the prefix's length compares only a prefix; an empty prefix always matches, and
  // output shorter than the prefix comes back whole and fails the comparison.
  EXPECT_EQ(run.standard_output().substr(0, GetParam().output_start.size()), GetParam().output_start);
  EXPECT_EQ(run.standard_error().substr(0, GetParam().error_start.size()), GetParam().error_start);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgentOptionsTest,
    ::testing::Values(
        OptionCase{"help", {"--help"}, 0, "Usage: vornix-agent", ""},
        OptionCase{"version", {"--version"}, 0, "Vornix Agent 1.0.2\n", ""},
        OptionCase{"unknown", {"--headless", "--frobnicate"}, 2, "",
                   "vornix-agent: unknown option '--frobnicate'\nUsage: vornix-agent"}),
    [](const auto& test) { return std::string{test.param.name}; });

}  // namespace
}  // namespace vornix
