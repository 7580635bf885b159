/*
 * Checks how one log record becomes one line, how the log file is created, appended to and begun
 * anew once too large, how the recorder splits records between the process output and the file,
 * and where the log folder lies. Formatting is tested on fixed instants; the file tests work in a
 * temporary folder and read the bytes back; the recorder tests hand it a raw file descriptor and
 * compare what reached it with the file. The folder test sets environment variables only for its
 * own scope.
 */
#include "desktop/log_file.hpp"
#include "desktop/user_folders.hpp"
#include "desktop/log_record.hpp"
#include "desktop/log_recorder.hpp"

#include "support/environment_override.hpp"
#include "support/temporary_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace vornix {
namespace {

using namespace std::chrono;

// A fixed instant, 2025-01-31 14:05:09 UTC, built from sys_days so the expected text does not
// depend on the machine's time zone.
const system_clock::time_point new_year_evening = sys_days{year{2025} / January / 31} + hours{14} + minutes{5} + seconds{9};

TEST(LogRecordTest, FormatsDateTimeSourceLevelAndMessageInUtc) {
  EXPECT_EQ(format_log_line(new_year_evening, "vornix.shell", LogLevel::info, "started"),
            "[2025-01-31][14:05:09][vornix.shell][INFO] started\n");
  // Adding 999 ms still prints 14:05:09: fractions of a second are dropped, not rounded up.
  EXPECT_EQ(format_log_line(new_year_evening + milliseconds{999}, "qt.qpa", LogLevel::warn, "w"),
            "[2025-01-31][14:05:09][qt.qpa][WARN] w\n");
  EXPECT_EQ(format_log_line(sys_days{year{2024} / March / 5}, "x", LogLevel::error, "e"),
            "[2024-03-05][00:00:00][x][ERROR] e\n");
}

TEST(LogRecordTest, KeepsEachRecordOnOneLine) {
  // Each of '\r' and '\n' becomes one space, so "second\r\nthird" turns into "second  third" with
  // two spaces.
  EXPECT_EQ(format_log_line(new_year_evening, "js", LogLevel::info, "first\nsecond\r\nthird"),
            "[2025-01-31][14:05:09][js][INFO] first second  third\n");
}

class LogFileTest : public ::testing::Test {
 protected:
  // The "logs" folder does not exist in the temporary folder until LogFile::open makes it.
  std::filesystem::path path() const { return folder.path() / "logs" / "Vornix Agent.log"; }

  // Opens the file anew for every line, so each write goes through the size check made at open;
  // the ASSERT only ends this helper, not the test.
  void append(std::string_view line) const {
    const auto file = LogFile::open(path());
    ASSERT_TRUE(file);
    file->write(line);
  }

  testing::TemporaryFolder folder;
};

TEST_F(LogFileTest, CreatesTheFolderAndAppends) {
  append("one\n");
  append("two\n");
  EXPECT_EQ(folder.read("logs/Vornix Agent.log"), "one\ntwo\n");
}

TEST_F(LogFileTest, KeepsAFileOfTheLimitAndBeginsALargerOneAnew) {
  // The expected text spells the limit as 40000 bytes: a file of exactly that size is kept and
  // appended to, and one byte more (40001) makes the next open start from empty.
  folder.write("logs/Vornix Agent.log", std::string(log_file_size_limit, 'a'));
  append("kept\n");
  EXPECT_EQ(folder.read("logs/Vornix Agent.log"), std::string(40000, 'a') + "kept\n");

  folder.write("logs/Vornix Agent.log", std::string(40001, 'a'));
  append("new\n");
  EXPECT_EQ(folder.read("logs/Vornix Agent.log"), "new\n");
}

TEST_F(LogFileTest, AProgramJoiningTheAgentNeverBeginsTheFileAnew) {
  folder.write("logs/Vornix Agent.log", std::string(40001, 'a'));
  // Start::as_found skips that size check, so even the 40001-byte file is only appended to.
  const auto joining = LogFile::open(path(), LogFile::Start::as_found);
  ASSERT_TRUE(joining);
  joining->write("joined\n");
  EXPECT_EQ(folder.read("logs/Vornix Agent.log"), std::string(40001, 'a') + "joined\n");
}

TEST_F(LogFileTest, RecorderWritesInfoAndAboveToTheOutputAndTheFile) {
  const auto output = folder.path() / "stdout";
  const int output_fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(output_fd, 0);
  {
    // The recorder lives in its own block so it is gone before the descriptor is closed and the
    // files are read back.
    const LogRecorder recorder{output_fd, LogFile::open(path())};
    // Trace and debug are below info and reach neither the output nor the file.
    recorder.record("vornix.shell", LogLevel::trace, "trace");
    recorder.record("vornix.assets", LogLevel::debug, "debug");
    recorder.record("vornix.shell", LogLevel::info, "info");
    recorder.record("qt.qpa.xcb", LogLevel::warn, "warn");
    recorder.record("default", LogLevel::error, "error");
  }
  ::close(output_fd);

  const auto written = folder.read("stdout");
  ASSERT_TRUE(written);
  EXPECT_EQ(folder.read("logs/Vornix Agent.log"), written);
  // record takes no time, so the stamp it writes can only be matched by its shape.
  const std::string stamp = R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\[[0-9]{2}:[0-9]{2}:[0-9]{2}\])";
  EXPECT_THAT(*written, ::testing::MatchesRegex(stamp + R"(\[vornix\.shell\]\[INFO\] info)" + "\n" + stamp +
                                                R"(\[qt\.qpa\.xcb\]\[WARN\] warn)" + "\n" + stamp +
                                                R"(\[default\]\[ERROR\] error)" + "\n"));
}

TEST_F(LogFileTest, RecorderWithoutFileStillWritesTheOutput) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // With no file, records still go to the descriptor.
  const LogRecorder recorder{pipe_fds[1], std::nullopt};
  recorder.record("vornix.shell", LogLevel::info, "only here");
  ::close(pipe_fds[1]);
  // The buffer starts zeroed and the read leaves its last byte alone, so the text stays terminated
  // for std::string.
  char buffer[256] = {};
  const auto read = ::read(pipe_fds[0], buffer, sizeof buffer - 1);
  ::close(pipe_fds[0]);
  ASSERT_GT(read, 0);
  EXPECT_TRUE(std::string{buffer}.ends_with("[vornix.shell][INFO] only here\n")) << buffer;
}

#if !defined(__APPLE__)
TEST(LogFolderTest, IsTheXdgStateFolderOfTheBundleIdentifier) {
  const testing::EnvironmentOverride home{"HOME", "/home/someone"};
  {
    const testing::EnvironmentOverride state{"XDG_STATE_HOME", "/var/state"};
    // An absolute XDG_STATE_HOME is used as given.
    EXPECT_EQ(log_folder(), std::filesystem::path{"/var/state/com.vornix.agent"});
  }
  // A relative XDG_STATE_HOME is ignored in favour of HOME/.local/state.
  const testing::EnvironmentOverride relative_state{"XDG_STATE_HOME", "state"};
  EXPECT_EQ(log_folder(), std::filesystem::path{"/home/someone/.local/state/com.vornix.agent"});
  EXPECT_EQ(log_file_path("/x"), std::filesystem::path{"/x/Vornix Agent.log"});
}
#endif

}  // namespace
}  // namespace vornix
