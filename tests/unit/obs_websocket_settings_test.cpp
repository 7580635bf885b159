#include "obs_settings/obs_websocket_settings.hpp"

#include "support/case_names.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornix {
namespace {

const std::string json_file = "plugin_config/obs-websocket/config.json";
const std::string ini_file = "global.ini";

struct ObsSettingsCase {
  std::string name;
  std::string file;      // where in OBS's settings folder
  std::string contents;  // the file as OBS writes it
  // "enabled|disabled PORT password|none", or "error: TEXT" (the folder stands for FOLDER).
  std::string read;
};

std::string described(const Result<std::optional<ObsWebSocketSettings>>& read, const std::filesystem::path& folder) {
  if (!read) {
    std::string error = read.error();
    for (auto at = error.find(folder.string()); at != std::string::npos; at = error.find(folder.string())) {
      error.replace(at, folder.string().size(), "FOLDER");
    }
    return "error: " + error;
  }
  if (!*read) return "none";
  const auto& settings = **read;
  return std::string{settings.server_enabled ? "enabled " : "disabled "} + std::to_string(settings.port) + " " +
         settings.password.value_or("none");
}

class ObsWebSocketSettingsTest : public ::testing::TestWithParam<ObsSettingsCase> {
 protected:
  testing::TemporaryFolder folder;
};

TEST_P(ObsWebSocketSettingsTest, ReadsWhatOBSWrote) {
  const auto& test = GetParam();
  folder.write(test.file, test.contents);
  EXPECT_EQ(described(read_obs_websocket_settings(folder.path()), folder.path()), test.read);
}

// OBS 28 and 29 (Debian 12 ships 29) keep the settings in global.ini; OBS 30 and later in the
// plugin's own config.json.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObsWebSocketSettingsTest,
    ::testing::Values(
        ObsSettingsCase{"IniAsObs29WritesIt", ini_file,
                        "[General]\nFirstRun=true\n\n[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\n"
                        "ServerPort=4460\nAlertsEnabled=false\nAuthRequired=true\nServerPassword=Zq8=x\n\n"
                        "[Video]\nBaseCX=1920\n",
                        "enabled 4460 Zq8=x"},
        ObsSettingsCase{"IniWithWindowsLineEnds", ini_file,
                        "[OBSWebSocket]\r\nServerEnabled=true\r\nServerPort=4455\r\nServerPassword=abc\r\n",
                        "enabled 4455 abc"},
        ObsSettingsCase{"IniServerSwitchedOff", ini_file,
                        "[OBSWebSocket]\nServerEnabled=false\nServerPort=4455\nAuthRequired=true\nServerPassword=abc\n",
                        "disabled 4455 abc"},
        ObsSettingsCase{"IniWithoutAuthentication", ini_file,
                        "[OBSWebSocket]\nServerEnabled=true\nAuthRequired=false\nServerPassword=unused\n",
                        "enabled 4455 none"},
        ObsSettingsCase{"IniWithoutTheSection", ini_file, "[General]\nServerPort=1\n", "none"},
        ObsSettingsCase{"IniWithABadPort", ini_file, "[OBSWebSocket]\nServerPort=70000\n",
                        "error: OBS's settings in FOLDER/global.ini cannot be read: ServerPort is no port number"},
        ObsSettingsCase{"JsonAsObs30WritesIt", json_file,
                        R"({"alerts_enabled":false,"auth_required":true,"first_load":false,"server_enabled":true,)"
                        R"("server_password":"p4ss","server_port":4461})",
                        "enabled 4461 p4ss"},
        ObsSettingsCase{"JsonServerSwitchedOffWithoutAuthentication", json_file,
                        R"({"auth_required":false,"server_enabled":false,"server_password":"x","server_port":4455})",
                        "disabled 4455 none"},
        ObsSettingsCase{"JsonNotJson", json_file, "{server_port: 4455",
                        "error: OBS's settings in FOLDER/plugin_config/obs-websocket/config.json cannot be read: "
                        "malformed JSON at byte 2"},
        ObsSettingsCase{"JsonWithABadPort", json_file, R"({"server_port":-1})",
                        "error: OBS's settings in FOLDER/plugin_config/obs-websocket/config.json cannot be read: "
                        "server_port is no port number"}),
    [](const auto& info) { return info.param.name; });

TEST(ObsWebSocketSettingsSearchTest, TakesTheNewerFileAndTheFirstFolderThatHoldsThemAndNamesThoseLookedIn) {
  testing::TemporaryFolder empty;
  testing::TemporaryFolder both;
  both.write(ini_file, "[OBSWebSocket]\nServerEnabled=true\nServerPort=4455\nServerPassword=old\n");
  both.write(json_file, R"({"server_enabled":true,"server_port":4456,"server_password":"new"})");

  const auto found = find_obs_websocket_settings({empty.path(), both.path()});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->port, 4456);
  EXPECT_EQ(found->password, "new");
  EXPECT_EQ(found->source, both.path() / json_file);

  const auto missing = find_obs_websocket_settings({empty.path(), empty.path() / "elsewhere"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "OBS Studio's WebSocket settings were not found (looked in " + empty.path().string() +
                                 ", " + (empty.path() / "elsewhere").string() +
                                 "); start OBS once, or open Tools → WebSocket Server Settings in it");
}

}  // namespace
}  // namespace vornix
