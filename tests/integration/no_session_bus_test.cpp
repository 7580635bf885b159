// Runs with no session bus (and no display to start one from): the Secret Service is unreachable.

#include "build_identity/build_config.hpp"
#include "integration/settings_file_text.hpp"
#include "integration/throwaway_secret.hpp"
#include "core/agent.hpp"
#include "store/libsecret_credential_store.hpp"
#include "store/platform_credential_store.hpp"
#include "store/settings_file.hpp"
#include "store/settings_json.hpp"
#include "support/recording_diagnostics.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornix {
namespace {

using testing::RecordingDiagnostics;
using testing::settings_file_text;
using testing::TemporaryFolder;
using testing::throwaway_secret;

// The fixture talks to libsecret directly under the bundle identifier, so the tests can check the
// raw store as well as the platform store built on top of it.
class WithoutSessionBusTest : public ::testing::Test {
 protected:
  // A read that answers nothing is the only sign the fixture takes that no keyring answers. If a
  // reachable keyring held a value, the test stops here, before any test below writes a throwaway
  // secret into it.
  void SetUp() override {
    // Also keeps the tests below, which would migrate throwaway secrets, away from a real keyring.
    ASSERT_EQ(backend.read("obsPassword"), std::nullopt)
        << "run this test with DBUS_SESSION_BUS_ADDRESS pointing nowhere and DISPLAY unset";
  }

  LibsecretCredentialStore backend{std::string{build_config::bundle_identifier}};
};

// Both writes report failure, even the write of an empty value. The platform store reports the
// same way: nothing read, and no write accepted.
TEST_F(WithoutSessionBusTest, EveryCallAnswersUnreachable) {
  const std::string secret = throwaway_secret();
  EXPECT_FALSE(backend.write("obsPassword", secret));
  EXPECT_FALSE(backend.write("obsPassword", ""));

  const auto store = make_platform_credential_store();
  EXPECT_EQ(store->read("obsPassword"), std::nullopt);
  EXPECT_FALSE(store->write("obsPassword", secret));
  EXPECT_EQ(store->read("refreshToken"), std::nullopt);
}

// The file starts out holding the secrets as plain values. Loading takes them into memory but
// leaves the file untouched, because the store cannot take them. Saving then writes the file with
// every secret field empty, including the refresh token set only in memory.
TEST_F(WithoutSessionBusTest, SettingsFileKeepsSecretsInMemoryAndOutOfTheFile) {
  const std::string obs_password = throwaway_secret();
  const std::string access_token = throwaway_secret();
  const std::string old_text = settings_file_text(obs_password, access_token, "");
  TemporaryFolder folder;
  folder.write("settings.json", old_text);
  const auto store = make_platform_credential_store();
  SettingsFile file{folder.path() / "settings.json", *store};

  AgentSettings settings = file.load();

  EXPECT_EQ(settings.obs_password, obs_password);
  EXPECT_EQ(settings.access_token, access_token);
  EXPECT_EQ(folder.read("settings.json"), old_text) << "the secrets' only copy must stay";

  settings.refresh_token = throwaway_secret();
  file.save(settings);

  // All three secret arguments are empty, so none of the loaded secrets and not the new refresh
  // token reach the file.
  EXPECT_EQ(folder.read("settings.json"), settings_file_text("", "", ""));
}

// The agent's core as the window shell runs it, with its commands answered as the pages see them.
class AgentWithoutSessionBus {
 public:
  // `diagnostics` is declared before `agent_`, so it is constructed first and already exists when
  // `options` hands its address to the Agent.
  explicit AgentWithoutSessionBus(const std::filesystem::path& data_dir)
      : agent_{options(data_dir, diagnostics)} {
    // Each status event is kept as its JSON dump, so the test can compare whole payloads as
    // strings.
    agent_.events().listen("credential-store-status",
                           [this](const EventPayload& payload) { told.push_back(payload.dump()); });
  }

  // Every command used here answers at once, on this thread.
  std::string call(std::string_view name, const std::string& arguments) {
    // "no answer" stays only if the dispatcher does not call back before `dispatch` returns.
    std::string answer = "no answer";
    agent_.dispatcher().dispatch(name, nlohmann::json::parse(arguments), [&answer](CommandResult result) {
      // A success becomes its JSON dump, for example "null" for a command with no result. A
      // failure becomes "error: " followed by its message.
      answer = result ? result->dump() : "error: " + result.error();
    });
    return answer;
  }

  RecordingDiagnostics diagnostics;
  std::vector<std::string> told;

 private:
  // Each agent gets a fresh platform store. The diagnostics sink is passed by pointer, so it must
  // outlive `agent_`.
  static AgentOptions options(const std::filesystem::path& data_dir, DiagnosticSink& diagnostics) {
    AgentOptions options;
    options.data_dir = data_dir;
    options.credentials = make_platform_credential_store();
    options.diagnostics = &diagnostics;
    return options;
  }

  Agent agent_;
};

// The first session saves signed-in settings. It is told once, by event, that the secrets stay in
// memory, and it still reads them back. The next session, asked directly, gives the same status.
// Its diagnostics name the unreachable store exactly once.
TEST_F(WithoutSessionBusTest, TheAgentTellsThePagesThatSecretsAreKeptInMemoryOnly) {
  const std::string memory_only = R"({"reason":"unreachable","secretsKeptInMemoryOnly":true})";
  TemporaryFolder folder;
  AgentSettings signed_in;
  signed_in.access_token = throwaway_secret();
  signed_in.refresh_token = throwaway_secret();
  {
    AgentWithoutSessionBus first_start{folder.path()};
    EXPECT_EQ(first_start.call("save_settings",
                               nlohmann::ordered_json{{"settings", settings_to_json(signed_in)}}.dump()),
              "null");
    EXPECT_EQ(first_start.told, std::vector<std::string>{memory_only});
    EXPECT_EQ(first_start.call("get_settings", "{}"), settings_to_json(signed_in).dump())
        << "the session goes on with the secrets in memory";
  }
  // Once the first agent is gone, the file holds default settings only, so the tokens exist in no
  // file.
  EXPECT_EQ(folder.read("settings.json"), vornix::settings_file_text(AgentSettings{}));

  // A page that loads later, here in the next session, asks.
  AgentWithoutSessionBus next_start{folder.path()};
  // The status is answered on request, so a page that missed the event still learns it.
  EXPECT_EQ(next_start.call("get_credential_store_status", "{}"), memory_only);
  const auto lines = next_start.diagnostics.lines();
  // Only lines beginning with the store message are counted; exactly one is allowed per session.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const auto& line) {
                            return line.text.starts_with("[Store] the credential store cannot be reached");
                          }),
            1);
}

}  // namespace
}  // namespace vornix
