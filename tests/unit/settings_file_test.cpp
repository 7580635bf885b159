/*
 * Tests for `SettingsFile`, which keeps `AgentSettings` in data/settings.json while the three
 * secrets (obsPassword, accessToken, refreshToken) go to a credential store. Each test runs in a
 * temporary folder with an in-memory store that can be made unreachable or told to refuse writes,
 * and with a recorder for diagnostic lines. The cases cover strict loading, damaged files that
 * still keep the stored secrets, the exact file format, moving plain-text secrets out of older
 * files, status reporting, refused writes and the atomic replacement of the file.
 */
#include "store/settings_file.hpp"

#include "integration/throwaway_secret.hpp"
#include "store/bounded_credential_store.hpp"
#include "support/case_names.hpp"
#include "support/memory_credential_store.hpp"
#include "support/recording_diagnostics.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vornix {
namespace {

using testing::MemoryCredentialStore;
using testing::RecordingDiagnostics;
using testing::TemporaryFolder;
using testing::throwaway_secret;
using Entries = std::map<std::string, std::string, std::less<>>;

// A complete file as the agent writes it, for cases to take apart.
const std::string complete_file =
    "{\n"
    "  \"obsHost\": \"studio.lan\",\n"
    "  \"obsPort\": 4460,\n"
    "  \"obsPassword\": \"\",\n"
    "  \"vornixBackendUrl\": \"wss://backend.example\",\n"
    "  \"accessToken\": \"\",\n"
    "  \"refreshToken\": \"\",\n"
    "  \"launchOnStartup\": true\n"
    "}";

// The non-secret values of `complete_file`; the secrets and `api_key` stay at their defaults.
AgentSettings complete_record() {
  AgentSettings settings;
  settings.obs_host = "studio.lan";
  settings.obs_port = 4460;
  settings.vornix_backend_url = "wss://backend.example";
  settings.launch_on_startup = true;
  return settings;
}

// Replaces only the first occurrence. `from` must be present, or `find` gives npos and `replace`
// throws `std::out_of_range`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

class SettingsFileTest : public ::testing::Test {
 protected:
  std::filesystem::path settings_path() const { return folder.path() / "data" / "settings.json"; }
  std::optional<std::string> file_content() const { return folder.read("data/settings.json"); }
  void write_file(const std::string& content) const { folder.write("data/settings.json", content); }
  // Each call builds a fresh instance over the same path, store and recorder; tests that need
  // state kept between saves hold one instance instead.
  SettingsFile file() { return SettingsFile{settings_path(), credentials, &diagnostics}; }

  // A record with a fresh value for every secret.
  static AgentSettings signed_in_record() {
    AgentSettings settings = complete_record();
    settings.obs_password = throwaway_secret();
    settings.access_token = throwaway_secret();
    settings.refresh_token = throwaway_secret();
    return settings;
  }

  // Built in the same key-sorted map type as `credentials.entries()`, so the two compare directly.
  static Entries entries_of(const AgentSettings& settings) {
    return {{"accessToken", settings.access_token},
            {"obsPassword", settings.obs_password},
            {"refreshToken", settings.refresh_token}};
  }

  TemporaryFolder folder;
  MemoryCredentialStore credentials;
  RecordingDiagnostics diagnostics;
};

struct LoadCase {
  const char* name;
  std::optional<std::string> content;  // nothing: no file at all
  std::optional<AgentSettings> expected;  // nothing: the defaults
};

class SettingsFileLoadTest : public SettingsFileTest,
                             public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SettingsFileLoadTest, GivesTheRecordOrTheDefaultsAndLeavesTheFileAlone) {
  const auto& param = GetParam();
  // With no content, no file is written, which covers the first-start case.
  if (param.content) write_file(*param.content);

  const AgentSettings loaded = file().load();

  // Whatever the content, `load` leaves the file untouched, and with no file it creates none.
  EXPECT_EQ(loaded, param.expected.value_or(AgentSettings{}));
  EXPECT_EQ(file_content(), param.content);
}

// A missing refreshToken and unknown keys of any type are accepted. 70000, -1, a fraction, a
// quoted number or 1E400 as the port are rejected, as are a null host, text for a bool, a repeated
// key, a key in other case, invalid UTF-8, trailing text and a non-object. Each rejection gives
// the defaults, as does {}.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileLoadTest,
    ::testing::Values(
        LoadCase{"no_file", std::nullopt, std::nullopt},
        LoadCase{"complete", complete_file, complete_record()},
        LoadCase{"empty_object", "{}", std::nullopt},
        LoadCase{"without_refresh_token",
                 replaced(complete_file, "  \"refreshToken\": \"\",\n", ""),
                 complete_record()},
        LoadCase{"unknown_keys_of_any_type",
                 replaced(complete_file, "{\n", "{\n  \"api_key\": \"k\",\n  \"later\": [1, {\"x\": null}],\n"),
                 complete_record()},
        LoadCase{"port_too_large", replaced(complete_file, "4460", "70000"), std::nullopt},
        LoadCase{"port_negative", replaced(complete_file, "4460", "-1"), std::nullopt},
        LoadCase{"port_fractional", replaced(complete_file, "4460", "4455.5"), std::nullopt},
        LoadCase{"port_quoted", replaced(complete_file, "4460", "\"4455\""), std::nullopt},
        LoadCase{"port_beyond_double", replaced(complete_file, "4460", "1E400"), std::nullopt},
        LoadCase{"host_null", replaced(complete_file, "\"studio.lan\"", "null"), std::nullopt},
        LoadCase{"launch_as_text", replaced(complete_file, "true", "\"true\""), std::nullopt},
        LoadCase{"key_twice", replaced(complete_file, "{\n", "{\n  \"obsPort\": 1,\n"), std::nullopt},
        LoadCase{"key_in_other_case", replaced(complete_file, "obsHost", "obshost"), std::nullopt},
        LoadCase{"not_utf8", replaced(complete_file, "studio.lan", "studio\xFF.lan"), std::nullopt},
        LoadCase{"trailing_garbage", complete_file + "\n}", std::nullopt},
        LoadCase{"array", "[]", std::nullopt},
        LoadCase{"not_json", "obsHost=studio.lan", std::nullopt}),
    [](const auto& test) { return std::string{test.param.name}; });

struct DamagedFileCase {
  const char* name;
  std::string content;
};

// gtest prints parameters through this, so only the case name appears, never the file content.
void PrintTo(const DamagedFileCase& damaged, std::ostream* out) { *out << damaged.name; }

class SettingsFileDamagedTest : public SettingsFileTest,
                                public ::testing::WithParamInterface<DamagedFileCase> {};

// The other values fall back to the defaults, but the secrets are the agent's own: losing them
// here would delete them from the credential store at the next save.
TEST_P(SettingsFileDamagedTest, KeepsTheStoredSecretsAndTheNextSaveWritesThemBack) {
  AgentSettings stored = signed_in_record();
  // Puts the secrets in the store through an instance without a recorder, then overwrites the file
  // with the damaged content.
  SettingsFile{settings_path(), credentials}.save(stored);
  write_file(GetParam().content);

  SettingsFile settings_file = file();
  const AgentSettings loaded = settings_file.load();

  // Every non-secret value falls back to its default, while the three secrets come from the store.
  AgentSettings expected;
  expected.obs_password = stored.obs_password;
  expected.access_token = stored.access_token;
  expected.refresh_token = stored.refresh_token;
  EXPECT_EQ(loaded, expected);
  EXPECT_EQ(file_content(), GetParam().content);

  // Saving what was loaded writes the same secrets back, so the store ends unchanged.
  settings_file.save(loaded);
  EXPECT_EQ(credentials.entries(), entries_of(stored));
}

// Unlike a missing refreshToken, a missing obsPort counts as damage.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileDamagedTest,
    ::testing::Values(
        DamagedFileCase{"malformed_json", complete_file.substr(0, complete_file.size() / 2)},
        DamagedFileCase{"missing_key", replaced(complete_file, "  \"obsPort\": 4460,\n", "")},
        DamagedFileCase{"wrong_type", replaced(complete_file, "4460", "\"4460\"")},
        DamagedFileCase{"empty", ""}),
    [](const auto& test) { return std::string{test.param.name}; });

// `api_key` is written neither to the file nor to the store.
TEST_F(SettingsFileTest, WritesTheExactFileAndKeepsSecretsOutOfIt) {
  AgentSettings settings = complete_record();
  settings.obs_password = "obs-secret";
  settings.access_token = "access-secret";
  settings.refresh_token = "refresh-secret";
  settings.api_key = "deployment-key";

  file().save(settings);

  // Exact bytes: two-space indent, fixed key order, secret fields as "", and no trailing newline.
  EXPECT_EQ(file_content(), complete_file);
  EXPECT_EQ(credentials.entries(),
            (Entries{{"accessToken", "access-secret"},
                     {"obsPassword", "obs-secret"},
                     {"refreshToken", "refresh-secret"}}));
}

TEST_F(SettingsFileTest, SaveThenLoadGivesBackEveryValue) {
  AgentSettings settings;
  // Escapes and non-ASCII text must survive the round trip, and port 0 is a valid value.
  settings.obs_host = "quote \" backslash \\ newline \n tab \t bell \x07 Grüße 配信";
  settings.obs_port = 0;
  settings.obs_password = "pass \"word\"\n\\";
  settings.vornix_backend_url = "ws://localhost:8080/";
  settings.access_token = "a";
  settings.refresh_token = "r";

  file().save(settings);
  const AgentSettings loaded = file().load();

  EXPECT_EQ(loaded, settings);
  EXPECT_NE(file_content()->find("Grüße 配信"), std::string::npos) << "non-ASCII is written as is";
}

// Saving an empty secret deletes its entry rather than storing an empty string.
TEST_F(SettingsFileTest, AnEmptySecretRemovesItsEntry) {
  AgentSettings settings;
  settings.access_token = "access-secret";
  file().save(settings);
  settings.access_token.clear();

  file().save(settings);

  EXPECT_TRUE(credentials.entries().empty());
}

TEST_F(SettingsFileTest, MovesSecretsOfAnOlderFileIntoTheCredentialStore) {
  // An older file holding the OBS password in plain text; the access token exists only in the
  // store.
  write_file(replaced(complete_file, "\"obsPassword\": \"\"", "\"obsPassword\": \"old-secret\""));
  credentials.write("accessToken", "stored-token");

  const AgentSettings loaded = file().load();

  AgentSettings expected = complete_record();
  expected.obs_password = "old-secret";
  expected.access_token = "stored-token";
  EXPECT_EQ(loaded, expected);
  // Loading moves the password into the store and rewrites the file with the field blank.
  EXPECT_EQ(credentials.read("obsPassword"), "old-secret");
  EXPECT_EQ(file_content(), complete_file);
}

TEST_F(SettingsFileTest, KeepsAnOlderFileAsItIsWhileTheCredentialStoreIsUnreachable) {
  const std::string old_file =
      replaced(complete_file, "\"obsPassword\": \"\"", "\"obsPassword\": \"old-secret\"");
  write_file(old_file);
  // With the store out of reach, the file is the only copy of the secret, so it must stay as it
  // is.
  credentials.set_reachable(false);

  const AgentSettings loaded = file().load();

  EXPECT_EQ(loaded.obs_password, "old-secret");
  EXPECT_EQ(file_content(), old_file);
}

TEST_F(SettingsFileTest, NeverWritesSecretsToTheFileWhileTheCredentialStoreIsUnreachable) {
  credentials.set_reachable(false);
  AgentSettings settings = complete_record();
  settings.obs_password = "obs-secret";

  file().save(settings);

  // Even then, the password is blanked in the file rather than written there.
  EXPECT_EQ(file_content(), complete_file);
}

struct CredentialStoreStatusCase {
  const char* name;
  std::function<void(MemoryCredentialStore&)> prepare;
  CredentialStoreStatus expected;
};

void PrintTo(const CredentialStoreStatusCase& status_case, std::ostream* out) { *out << status_case.name; }

class SettingsFileStatusTest : public SettingsFileTest,
                               public ::testing::WithParamInterface<CredentialStoreStatusCase> {};

TEST_P(SettingsFileStatusTest, TellsAnUnreachableStoreFromOneThatRefusedAValue) {
  // The store is prepared before the `SettingsFile` is built, so the instance sees it from its
  // first call.
  GetParam().prepare(credentials);
  SettingsFile settings_file = file();

  // The status `save` returns and the one reported afterwards must agree.
  EXPECT_EQ(settings_file.save(signed_in_record()), GetParam().expected);
  EXPECT_EQ(settings_file.credential_store_status(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileStatusTest,
    ::testing::Values(
        CredentialStoreStatusCase{"stored", [](MemoryCredentialStore&) {}, CredentialStoreStatus::keeps_secrets},
        CredentialStoreStatusCase{"one_value_refused",
                   [](MemoryCredentialStore& store) {
                     // Refusing only new values of one key yields `refused`, which is told apart
                     // from `unreachable`.
                     store.set_refusal("refreshToken", MemoryCredentialStore::Refusal::new_values);
                   },
                   CredentialStoreStatus::refused},
        CredentialStoreStatusCase{"unreachable",
                   [](MemoryCredentialStore& store) { store.set_reachable(false); },
                   CredentialStoreStatus::unreachable}),
    [](const auto& test) { return std::string{test.param.name}; });

struct RefusalCase {
  const char* name;
  MemoryCredentialStore::Refusal refusal;
  // Whether the store still holds the previous account's access token after the refusal.
  bool previous_kept;
  // Text the single diagnostic line must contain.
  const char* said;
};

void PrintTo(const RefusalCase& refusal_case, std::ostream* out) { *out << refusal_case.name; }

class SettingsFileRefusalTest : public SettingsFileTest,
                                public ::testing::WithParamInterface<RefusalCase> {};

// Another account signs in and the store refuses its access token: a restart must not bring back
// the previous account's, and when the store would not let it go either, the agent says so.
TEST_P(SettingsFileRefusalTest, ARestartNeverFindsThePreviousSecretUnsaid) {
  const AgentSettings previous = signed_in_record();
  file().save(previous);
  // The refusal starts only after the previous account's secrets are stored.
  credentials.set_refusal("accessToken", GetParam().refusal);
  const AgentSettings next = signed_in_record();

  EXPECT_EQ(file().save(next), CredentialStoreStatus::refused);

  // Loading through an instance without a recorder keeps the lines counted below to those from the
  // two saves.
  const AgentSettings restarted = SettingsFile{settings_path(), credentials}.load();
  EXPECT_EQ(restarted.access_token, GetParam().previous_kept ? previous.access_token : "");
  // The refusal of one key does not stop the other two secrets from being written.
  EXPECT_EQ(restarted.refresh_token, next.refresh_token);
  EXPECT_EQ(restarted.obs_password, next.obs_password);
  const auto lines = diagnostics.lines();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].stream, RecordingDiagnostics::Line::Stream::failure);
  EXPECT_TRUE(lines[0].text.starts_with("[Store] accessToken: ")) << lines[0].text;
  EXPECT_NE(lines[0].text.find(GetParam().said), std::string::npos) << lines[0].text;
  // The diagnostic line must carry neither token, old or new.
  for (const auto& secret : {previous.access_token, next.access_token}) {
    EXPECT_EQ(lines[0].text.find(secret), std::string::npos) << "a secret in a diagnostic line";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileRefusalTest,
    ::testing::Values(RefusalCase{"previous_removed", MemoryCredentialStore::Refusal::new_values,
                                  false, "removed the previous one"},
                      RefusalCase{"previous_kept", MemoryCredentialStore::Refusal::every_write,
                                  true, "the next start will find that one"}),
    [](const auto& test) { return std::string{test.param.name}; });

// The sign-out happens while the store is out of reach; the next save, once it is back, must
// finish it, or the next start signs the old session in again.
TEST_F(SettingsFileTest, ASaveAfterTheStoreIsBackWritesWhatAnEarlierSaveCouldNot) {
  const auto backend = std::make_shared<MemoryCredentialStore>();
  // The shared backend stays reachable from the test, so its reachability can be toggled beneath
  // the wrapper.
  BoundedCredentialStore bounded{backend, std::chrono::seconds{10}, std::chrono::milliseconds{0}};
  SettingsFile settings_file{settings_path(), bounded};
  AgentSettings settings = signed_in_record();
  settings_file.save(settings);

  backend->set_reachable(false);
  settings.access_token.clear();
  settings.refresh_token.clear();
  // The sign-out cannot reach the store, and `save` reports that.
  EXPECT_EQ(settings_file.save(settings), CredentialStoreStatus::unreachable);

  backend->set_reachable(true);
  settings.obs_host = "other.lan";
  // Only the host changed here, yet this save must still delete both tokens; the load below reads
  // the backend directly to prove it.
  EXPECT_EQ(settings_file.save(settings), CredentialStoreStatus::keeps_secrets);

  EXPECT_EQ(SettingsFile(settings_path(), *backend).load(), settings);
}

// Blanks that stand for secrets the store could not give at the start must not delete those
// secrets once the store answers again; values this session sets are written as usual.
TEST_F(SettingsFileTest, LeavesSecretsItCouldNotReadAloneUntilTheSessionSetsThem) {
  const AgentSettings stored = signed_in_record();
  file().save(stored);
  credentials.set_reachable(false);
  SettingsFile settings_file = file();
  // Loading while the store is unreachable gives blank secrets and marks them as not read.
  AgentSettings settings = settings_file.load();
  ASSERT_EQ(settings_file.credential_store_status(), CredentialStoreStatus::unreachable);
  ASSERT_EQ(settings.access_token, "");

  credentials.set_reachable(true);
  settings.obs_password = throwaway_secret();
  // The password set in this session is written, but the unread tokens are not deleted by their
  // blanks.
  EXPECT_EQ(settings_file.save(settings), CredentialStoreStatus::keeps_secrets);
  EXPECT_EQ(credentials.entries(), (Entries{{"accessToken", stored.access_token},
                                            {"obsPassword", settings.obs_password},
                                            {"refreshToken", stored.refresh_token}}));

  // A value the session set and then cleared is deleted as usual.
  settings.obs_password.clear();
  settings_file.save(settings);
  EXPECT_EQ(credentials.entries(), (Entries{{"accessToken", stored.access_token},
                                            {"refreshToken", stored.refresh_token}}));
}

TEST_F(SettingsFileTest, ReplacesTheWholeFileAndLeavesNothingBeside) {
  // A longer file than the one about to be written, to show the old bytes do not linger.
  write_file(std::string(4096, ' ') + complete_file);

  file().save(complete_record());

  EXPECT_EQ(file_content(), complete_file);
  // Only settings.json remains in data, so no temporary or backup file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator{settings_path().parent_path()},
                          std::filesystem::directory_iterator{}),
            1);
}

TEST_F(SettingsFileTest, AFailedWriteIsNotAnErrorAndLeavesNoTemporaryFile) {
  // A directory in the file's place makes the final rename fail, even for root.
  std::filesystem::create_directories(settings_path());

  // `save` must not throw here; the directory stays in place and no temporary file is left.
  file().save(complete_record());

  EXPECT_TRUE(std::filesystem::is_directory(settings_path()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator{settings_path().parent_path()},
                          std::filesystem::directory_iterator{}),
            1);
}

}  // namespace
}  // namespace vornix
