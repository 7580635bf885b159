// Runs with no session bus (and no display to start one from): the Secret Service is unreachable.

#include "common/build_config.hpp"
#include "integration/settings_file_text.hpp"
#include "integration/throwaway_secret.hpp"
#include "store/libsecret_credential_store.hpp"
#include "store/platform_credential_store.hpp"
#include "store/settings_file.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vornix {
namespace {

using testing::settings_file_text;
using testing::TemporaryFolder;
using testing::throwaway_secret;

class WithoutSessionBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Also keeps the tests below, which would migrate throwaway secrets, away from a real keyring.
    ASSERT_EQ(backend.read("obsPassword"), std::nullopt)
        << "run this test with DBUS_SESSION_BUS_ADDRESS pointing nowhere and DISPLAY unset";
  }

  LibsecretCredentialStore backend{std::string{build_config::bundle_identifier}};
};

TEST_F(WithoutSessionBusTest, EveryCallAnswersUnreachable) {
  const std::string secret = throwaway_secret();
  EXPECT_FALSE(backend.write("obsPassword", secret));
  EXPECT_FALSE(backend.write("obsPassword", ""));

  const auto store = make_platform_credential_store();
  EXPECT_EQ(store->read("obsPassword"), std::nullopt);
  EXPECT_FALSE(store->write("obsPassword", secret));
  EXPECT_EQ(store->read("refreshToken"), std::nullopt);
}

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

  EXPECT_EQ(folder.read("settings.json"), settings_file_text("", "", ""));
}

}  // namespace
}  // namespace vornix
