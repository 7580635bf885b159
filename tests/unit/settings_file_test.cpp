#include "store/settings_file.hpp"

#include "support/memory_credential_store.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vornix {
namespace {

using testing::MemoryCredentialStore;
using testing::TemporaryFolder;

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

AgentSettings complete_record() {
  AgentSettings settings;
  settings.obs_host = "studio.lan";
  settings.obs_port = 4460;
  settings.vornix_backend_url = "wss://backend.example";
  settings.launch_on_startup = true;
  return settings;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

class SettingsFileTest : public ::testing::Test {
 protected:
  std::filesystem::path settings_path() const { return folder.path() / "data" / "settings.json"; }
  std::optional<std::string> file_content() const { return folder.read("data/settings.json"); }
  void write_file(const std::string& content) const { folder.write("data/settings.json", content); }
  SettingsFile file() { return SettingsFile{settings_path(), credentials}; }

  TemporaryFolder folder;
  MemoryCredentialStore credentials;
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
  if (param.content) write_file(*param.content);

  const AgentSettings loaded = file().load();

  EXPECT_EQ(loaded, param.expected.value_or(AgentSettings{}));
  EXPECT_EQ(file_content(), param.content);
}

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

TEST_F(SettingsFileTest, WritesTheExactFileAndKeepsSecretsOutOfIt) {
  AgentSettings settings = complete_record();
  settings.obs_password = "obs-secret";
  settings.access_token = "access-secret";
  settings.refresh_token = "refresh-secret";
  settings.api_key = "deployment-key";

  file().save(settings);

  EXPECT_EQ(file_content(), complete_file);
  EXPECT_EQ(credentials.entries(),
            (std::map<std::string, std::string, std::less<>>{{"accessToken", "access-secret"},
                                                             {"obsPassword", "obs-secret"},
                                                             {"refreshToken", "refresh-secret"}}));
}

TEST_F(SettingsFileTest, SaveThenLoadGivesBackEveryValue) {
  AgentSettings settings;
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

TEST_F(SettingsFileTest, AnEmptySecretRemovesItsEntry) {
  AgentSettings settings;
  settings.access_token = "access-secret";
  file().save(settings);
  settings.access_token.clear();

  file().save(settings);

  EXPECT_TRUE(credentials.entries().empty());
}

TEST_F(SettingsFileTest, MovesSecretsOfAnOlderFileIntoTheCredentialStore) {
  write_file(replaced(complete_file, "\"obsPassword\": \"\"", "\"obsPassword\": \"old-secret\""));
  credentials.write("accessToken", "stored-token");

  const AgentSettings loaded = file().load();

  AgentSettings expected = complete_record();
  expected.obs_password = "old-secret";
  expected.access_token = "stored-token";
  EXPECT_EQ(loaded, expected);
  EXPECT_EQ(credentials.read("obsPassword"), "old-secret");
  EXPECT_EQ(file_content(), complete_file);
}

TEST_F(SettingsFileTest, KeepsAnOlderFileAsItIsWhileTheCredentialStoreIsUnreachable) {
  const std::string old_file =
      replaced(complete_file, "\"obsPassword\": \"\"", "\"obsPassword\": \"old-secret\"");
  write_file(old_file);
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

  EXPECT_EQ(file_content(), complete_file);
}

TEST_F(SettingsFileTest, ReplacesTheWholeFileAndLeavesNothingBeside) {
  write_file(std::string(4096, ' ') + complete_file);

  file().save(complete_record());

  EXPECT_EQ(file_content(), complete_file);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator{settings_path().parent_path()},
                          std::filesystem::directory_iterator{}),
            1);
}

TEST_F(SettingsFileTest, AFailedWriteIsNotAnErrorAndLeavesNoTemporaryFile) {
  // A directory in the file's place makes the final rename fail, even for root.
  std::filesystem::create_directories(settings_path());

  file().save(complete_record());

  EXPECT_TRUE(std::filesystem::is_directory(settings_path()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator{settings_path().parent_path()},
                          std::filesystem::directory_iterator{}),
            1);
}

}  // namespace
}  // namespace vornix
