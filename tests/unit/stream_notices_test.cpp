/*
 * Checks two pieces of notification state. stream_notice turns a settled activity entry into an
 * optional notice whose title says the stream or recording was started or stopped.
 * StreamNotificationSetting reads an on/off choice from a JSON file, stays off when the file is
 * absent or unreadable, reports a damaged file through diagnostics, and rewrites the file when
 * changed. Both tests walk a table of cases under SCOPED_TRACE, so a failure names the case that
 * broke.
 */
#include "state/stream_notice.hpp"
#include "state/stream_notification_setting.hpp"

#include "support/recording_diagnostics.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace vornix {
namespace {

// Fills only the three fields the notice reads; output_active left empty means the answer did not
// say which way a toggle went.
ActivityEntry settled(std::string request_type, ActivityOutcome outcome, std::optional<bool> output_active = {}) {
  ActivityEntry entry;
  entry.request_type = std::move(request_type);
  entry.outcome = outcome;
  entry.output_active = output_active;
  return entry;
}

TEST(StreamNoticeTest, TellsOfTheStreamAndRecordingsStartedOrStoppedOnlyOnceObsDidIt) {
  struct Case {
    ActivityEntry entry;
    std::optional<std::string> title;
  };
  // Only an answered Start, Stop or Toggle of Stream or Record gives a title, and a toggle needs
  // output_active to choose between started and stopped. Names are matched exactly, so
  // "startstream" gives nothing.
  const Case cases[] = {
      {settled("StartStream", ActivityOutcome::answered), "Vornix started your stream"},
      {settled("StopStream", ActivityOutcome::answered), "Vornix stopped your stream"},
      {settled("ToggleStream", ActivityOutcome::answered, true), "Vornix started your stream"},
      {settled("ToggleStream", ActivityOutcome::answered, false), "Vornix stopped your stream"},
      {settled("StartRecord", ActivityOutcome::answered), "Vornix started recording"},
      {settled("StopRecord", ActivityOutcome::answered), "Vornix stopped recording"},
      {settled("ToggleRecord", ActivityOutcome::answered, true), "Vornix started recording"},
      {settled("ToggleRecord", ActivityOutcome::answered, false), "Vornix stopped recording"},
      // A toggle whose answer did not say which way it went is not guessed at.
      {settled("ToggleStream", ActivityOutcome::answered), std::nullopt},
      // Nothing happened to the output.
      {settled("StartStream", ActivityOutcome::pending), std::nullopt},
      {settled("StartStream", ActivityOutcome::failed), std::nullopt},
      {settled("StopRecord", ActivityOutcome::refused), std::nullopt},
      {settled("StopRecord", ActivityOutcome::not_connected), std::nullopt},
      {settled("ToggleRecord", ActivityOutcome::dropped, true), std::nullopt},
      // Other outputs, reads of these, and names that only look alike.
      {settled("StartReplayBuffer", ActivityOutcome::answered), std::nullopt},
      {settled("ToggleVirtualCam", ActivityOutcome::answered, true), std::nullopt},
      {settled("GetStreamStatus", ActivityOutcome::answered, true), std::nullopt},
      {settled("startstream", ActivityOutcome::answered), std::nullopt},
  };
  for (const auto& [entry, title] : cases) {
    SCOPED_TRACE(entry.request_type + " " + std::string{activity_outcome_name(entry.outcome)});
    const auto notice = stream_notice(entry);
    // The notice is reduced to an optional title, so that "no notice" compares equal to an
    // expected nullopt.
    EXPECT_EQ(notice ? std::optional{notice->title} : std::nullopt, title);
    // Every notice that is given must name the service in its text.
    if (notice) EXPECT_NE(notice->text.find("The Vornix service"), std::string::npos) << notice->text;
  }
}

TEST(StreamNotificationSettingTest, IsOffWithoutAChoiceOnFileAndAChoiceMendsADamagedFile) {
  // The file's content, or nothing for no file, and whether that is said as a failure.
  const std::pair<std::optional<std::string>, bool> files[] = {
      {std::nullopt, false}, {"{\"enabled\":\"yes\"}", true}, {"{\"on\":true}", true}, {"[true]", true}, {"{", true}, {"", true}};
  // The first case (no file) must stay silent. A string value, an unknown key, an array, truncated
  // JSON and an empty file must each give one diagnostic line tagged "[Notifications]".
  for (const auto& [content, said] : files) {
    SCOPED_TRACE(content.value_or("no file"));
    testing::TemporaryFolder data;
    testing::RecordingDiagnostics diagnostics;
    // The file is written only when there is content, so the first case reads a path with nothing
    // at it.
    if (content) data.write(stream_notifications_file_name, *content);
    const auto file = data.path() / stream_notifications_file_name;

    StreamNotificationSetting setting{file, stream_notifications_form, diagnostics};

    // Whatever was on file, a missing or unreadable choice leaves the setting off.
    EXPECT_FALSE(setting.value());
    ASSERT_EQ(diagnostics.lines().size(), said ? 1u : 0u);
    if (said) EXPECT_NE(diagnostics.lines()[0].text.find("[Notifications]"), std::string::npos);
    // A change must succeed and replace the damaged file with the two-space-indented object.
    EXPECT_TRUE(setting.change(true));
    EXPECT_EQ(data.read(stream_notifications_file_name), "{\n  \"enabled\": true\n}\n");
    // A second setting built from the same file must read the stored choice, which shows it
    // reached the file and was not only held in memory.
    EXPECT_TRUE(StreamNotificationSetting(file, stream_notifications_form, diagnostics).value());
  }
}

}  // namespace
}  // namespace vornix
