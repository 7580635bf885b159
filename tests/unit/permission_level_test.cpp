#include "permission/permission_level.hpp"
#include "permission/permission_setting.hpp"
#include "permission/request_oversight.hpp"
#include "permission/request_reach.hpp"
#include "support/recording_diagnostics.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace vornix {
namespace {

struct LevelCase {
  std::string request_type;
  bool at_full_control;
  bool at_stream_control;
  bool at_watch_only;
};

TEST(PermissionLevelTest, EachLevelLetsThroughWhatItPromises) {
  const LevelCase cases[] = {
      // reads
      {"GetVersion", true, true, true},
      {"GetSceneList", true, true, true},
      {"GetSceneItemSource", true, true, true},
      {"GetInputDeinterlaceMode", true, true, true},
      // reads of what may hold secrets: stream keys, sources' tokens and passwords, window titles
      {"GetStreamServiceSettings", true, false, false},
      {"GetInputSettings", true, false, false},
      {"GetOutputSettings", true, false, false},
      {"GetProfileParameter", true, false, false},
      {"GetPersistentData", true, false, false},
      {"GetInputPropertiesListPropertyItems", true, false, false},
      // the show
      {"SetCurrentProgramScene", true, true, false},
      {"SetInputMute", true, true, false},
      {"SetCurrentSceneTransition", true, true, false},
      {"StartStream", true, true, false},
      {"StopRecord", true, true, false},
      {"SaveReplayBuffer", true, true, false},
      {"SetSceneItemEnabled", true, true, false},
      {"SplitRecordFile", true, true, false},
      {"CreateRecordChapter", true, true, false},
      {"SetInputDeinterlaceMode", true, true, false},
      // beyond the show: files, the screen, the stream's destination, settings, hotkeys, plugins
      {"SaveSourceScreenshot", true, false, false},
      {"GetSourceScreenshot", true, false, false},
      {"SetRecordDirectory", true, false, false},
      {"SetStreamServiceSettings", true, false, false},
      {"CreateInput", true, false, false},
      {"SetInputSettings", true, false, false},
      {"SetCurrentProfile", true, false, false},
      {"SetCurrentSceneCollection", true, false, false},
      {"SetVideoSettings", true, false, false},
      {"TriggerHotkeyByName", true, false, false},
      {"CallVendorRequest", true, false, false},
      // deleting what stream control could not make again
      {"RemoveInput", true, false, false},
      {"RemoveSourceFilter", true, false, false},
      {"RemoveScene", true, false, false},
      // unknown: a request added to OBS later, a misspelling, a near miss of a known read
      {"GetFutureThing", true, false, false},
      {"getversion", true, false, false},
      {"GetVersion ", true, false, false},
      {"", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request_type);
    const auto reach = request_reach(c.request_type);
    EXPECT_EQ(permits(PermissionLevel::full_control, reach), c.at_full_control);
    EXPECT_EQ(permits(PermissionLevel::stream_control, reach), c.at_stream_control);
    EXPECT_EQ(permits(PermissionLevel::watch_only, reach), c.at_watch_only);
  }
}

TEST(PermissionLevelTest, EveryKnownRequestIsFoundAndEveryReadIsAGet) {
  for (const auto& known : known_requests()) {
    SCOPED_TRACE(std::string{known.type});
    EXPECT_EQ(request_reach(known.type), known.reach);
    if (known.reach == RequestReach::read || known.reach == RequestReach::sensitive_read) {
      EXPECT_TRUE(known.type.starts_with("Get") || known.type == "Sleep");
    }
  }
}

// The README lists the table for users: it must say what the code does.
TEST(PermissionLevelTest, TheReadmeListsEveryRequestTypeAtItsReach) {
  std::ifstream readme{VORNIX_README_PATH};
  ASSERT_TRUE(readme);
  std::stringstream text;
  text << readme.rdbuf();
  const std::string all = text.str();
  const std::map<std::string, RequestReach> bullets{
      {"- Reads, allowed at every level:", RequestReach::read},
      {"- Reads that may hold secrets or show the machine around OBS, allowed at full control only:",
       RequestReach::sensitive_read},
      {"- The show, allowed at full control and stream control:", RequestReach::show},
      {"- Beyond the show, allowed at full control only:", RequestReach::beyond_the_show}};
  std::map<RequestReach, std::set<std::string>> listed;
  for (const auto& [start, reach] : bullets) {
    const auto begin = all.find(start);
    ASSERT_NE(begin, std::string::npos) << start;
    const auto end = all.find("\n- ", begin + 1);
    const std::string bullet = all.substr(begin, end - begin);
    const std::regex quoted{"`(\\w+)`"};
    for (auto match = std::sregex_iterator{bullet.begin(), bullet.end(), quoted}; match != std::sregex_iterator{}; ++match) {
      listed[reach].insert((*match)[1]);
    }
  }
  std::map<RequestReach, std::set<std::string>> in_code;
  for (const auto& known : known_requests()) in_code[known.reach].insert(std::string{known.type});
  EXPECT_EQ(listed, in_code);
}

TEST(PermissionLevelTest, LevelsGoByTheirNames) {
  for (const auto level : {PermissionLevel::full_control, PermissionLevel::stream_control, PermissionLevel::watch_only}) {
    EXPECT_EQ(permission_level_named(permission_level_name(level)), level);
  }
  EXPECT_EQ(permission_level_name(PermissionLevel::stream_control), "stream_control");
  EXPECT_FALSE(permission_level_named("Full_Control"));
  EXPECT_FALSE(permission_level_named(""));
}

TEST(PermissionSettingTest, StartsAtFullControlAndKeepsTheChosenLevelAcrossRestarts) {
  testing::TemporaryFolder data;
  testing::RecordingDiagnostics diagnostics;
  const auto file = data.path() / permission_level_file_name;
  {
    PermissionSetting setting{file, permission_level_form, diagnostics};
    EXPECT_EQ(setting.value(), PermissionLevel::full_control);
    EXPECT_FALSE(data.read(permission_level_file_name)) << "nothing is written until a level is chosen";
    EXPECT_TRUE(setting.change(PermissionLevel::stream_control));
    EXPECT_EQ(setting.value(), PermissionLevel::stream_control);
  }
  EXPECT_EQ(data.read(permission_level_file_name), "{\n  \"level\": \"stream_control\"\n}\n");
  EXPECT_EQ(PermissionSetting(file, permission_level_form, diagnostics).value(), PermissionLevel::stream_control);
  EXPECT_TRUE(diagnostics.lines().empty());
}

// Both links refuse through this one answer, so it must follow the level as it is changed.
TEST(RequestOversightTest, RefusesByTheLevelInForceWithALineNamingTheRequestAndTheLevel) {
  testing::TemporaryFolder data;
  testing::RecordingDiagnostics diagnostics;
  PermissionSetting permission{data.path() / permission_level_file_name, permission_level_form, diagnostics};
  ActivityLog activity;
  const RequestOversight oversight{permission, activity};
  const ObsRequest stream_key{"GetStreamServiceSettings", "c-1", std::nullopt};
  const ObsRequest scene{"SetCurrentProgramScene", std::nullopt, std::nullopt};

  EXPECT_FALSE(oversight.refusal(stream_key));
  EXPECT_FALSE(oversight.refusal(scene));

  ASSERT_TRUE(permission.change(PermissionLevel::stream_control));
  EXPECT_EQ(oversight.refusal(stream_key),
            R"([Relay] refused at the permission level stream_control, not sent to OBS: GetStreamServiceSettings (correlationId=Some("c-1")))");
  EXPECT_FALSE(oversight.refusal(scene));

  ASSERT_TRUE(permission.change(PermissionLevel::watch_only));
  EXPECT_EQ(oversight.refusal(scene),
            "[Relay] refused at the permission level watch_only, not sent to OBS: SetCurrentProgramScene (correlationId=None)");
  EXPECT_EQ(oversight.refusal(ObsRequest{"Get\xe2\x80\xa8Version\n", "c\xe2\x80\xae-2", std::nullopt}),
            R"([Relay] refused at the permission level watch_only, not sent to OBS: Get\u{2028}Version\n (correlationId=Some("c\u{202e}-2")))");
}

TEST(PermissionSettingTest, ADamagedFileNarrowsToWatchOnlyAndSaysSo) {
  for (const std::string content : {"{\"level\":\"everything\"}", "{\"level\":1}", "[]", "not json", ""}) {
    SCOPED_TRACE(content);
    testing::TemporaryFolder data;
    testing::RecordingDiagnostics diagnostics;
    data.write(permission_level_file_name, content);

    PermissionSetting setting{data.path() / permission_level_file_name, permission_level_form, diagnostics};

    EXPECT_EQ(setting.value(), PermissionLevel::watch_only);
    ASSERT_EQ(diagnostics.lines().size(), 1u);
    EXPECT_NE(diagnostics.lines()[0].text.find("cannot be read as a permission level"), std::string::npos);
    EXPECT_TRUE(setting.change(PermissionLevel::full_control)) << "choosing a level mends the file";
    EXPECT_EQ(PermissionSetting(data.path() / permission_level_file_name, permission_level_form, diagnostics).value(),
              PermissionLevel::full_control);
  }
}

}  // namespace
}  // namespace vornix
