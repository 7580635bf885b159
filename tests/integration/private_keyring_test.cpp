// Runs inside with-private-keyring: a Secret Service of its own, unlocked, empty at the start.

#include "build_identity/build_config.hpp"
#include "integration/settings_file_text.hpp"
#include "integration/throwaway_secret.hpp"
#include "store/libsecret_credential_store.hpp"
#include "store/platform_credential_store.hpp"
#include "store/secret_accounts.hpp"
#include "store/settings_file.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace vornix {
namespace {

using testing::settings_file_text;
using testing::TemporaryFolder;
using testing::throwaway_secret;

class WithPrivateKeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These tests replace and remove the agent's own entries: never let them near a real keyring.
    ASSERT_NE(std::getenv("VORNIX_PRIVATE_KEYRING"), nullptr)
        << "run this test through tests/integration/with-private-keyring";
    for (const auto& secret_account : secret_accounts) {
      ASSERT_TRUE(store->write(secret_account.account, ""));
    }
  }

  std::unique_ptr<CredentialStore> store = make_platform_credential_store();
};

TEST_F(WithPrivateKeyringTest, StoresReplacesAndRemovesSecrets) {
  const std::string first = throwaway_secret();
  const std::string second = throwaway_secret();

  ASSERT_TRUE(store->write("obsPassword", first));
  // A store of its own, as in a later session: the secret lives in the service, not the object.
  EXPECT_EQ(make_platform_credential_store()->read("obsPassword"), first);
  EXPECT_EQ(store->read("accessToken"), "");

  ASSERT_TRUE(store->write("obsPassword", second));
  EXPECT_EQ(store->read("obsPassword"), second);

  // The service name is part of the key: another application's entry is a separate one.
  LibsecretCredentialStore other_service{std::string{build_config::bundle_identifier} + ".other"};
  ASSERT_TRUE(other_service.write("obsPassword", first));
  EXPECT_EQ(store->read("obsPassword"), second);
  EXPECT_TRUE(other_service.write("obsPassword", ""));

  ASSERT_TRUE(store->write("obsPassword", ""));
  EXPECT_EQ(store->read("obsPassword"), "");
  EXPECT_TRUE(store->write("obsPassword", "")) << "removing what is not there succeeds";
}

TEST_F(WithPrivateKeyringTest, SettingsFileMovesOldSecretsIntoTheKeyring) {
  const std::string obs_password = throwaway_secret();
  const std::string access_token = throwaway_secret();
  TemporaryFolder folder;
  folder.write("settings.json", settings_file_text(obs_password, access_token, ""));
  const auto path = folder.path() / "settings.json";

  const AgentSettings loaded = SettingsFile{path, *store}.load();

  EXPECT_EQ(loaded.obs_host, "studio.lan");
  EXPECT_EQ(loaded.obs_password, obs_password);
  EXPECT_EQ(loaded.access_token, access_token);
  EXPECT_EQ(loaded.refresh_token, "");
  const auto later_store = make_platform_credential_store();
  EXPECT_EQ(later_store->read("obsPassword"), obs_password);
  EXPECT_EQ(later_store->read("accessToken"), access_token);
  EXPECT_EQ(later_store->read("refreshToken"), "");
  EXPECT_EQ(folder.read("settings.json"), settings_file_text("", "", ""));

  // The next session finds the same record, its secrets now coming from the keyring.
  EXPECT_EQ(SettingsFile(path, *later_store).load(), loaded);
}

// libsecret cannot take a secret with a NUL inside, while the keyring answers: the previous
// secret must not be what the next start finds.
TEST_F(WithPrivateKeyringTest, ARefusedSecretTakesThePreviousOneAlongOutOfTheKeyring) {
  TemporaryFolder folder;
  const auto path = folder.path() / "settings.json";
  SettingsFile file{path, *store};
  AgentSettings settings;
  settings.obs_password = throwaway_secret();
  settings.access_token = throwaway_secret();
  ASSERT_EQ(file.save(settings), CredentialStoreStatus::keeps_secrets);

  settings.obs_password = throwaway_secret() + std::string(1, '\0') + throwaway_secret();
  EXPECT_EQ(file.save(settings), CredentialStoreStatus::refused);

  const AgentSettings restarted = SettingsFile{path, *make_platform_credential_store()}.load();
  EXPECT_EQ(restarted.obs_password, "");
  EXPECT_EQ(restarted.access_token, settings.access_token);
}

}  // namespace
}  // namespace vornix
