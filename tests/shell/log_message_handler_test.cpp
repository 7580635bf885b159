#include "shell/log_message_handler.hpp"

#include <QLoggingCategory>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include <unistd.h>

namespace vornix::shell {
namespace {

Q_LOGGING_CATEGORY(test_category, "vornix.test")

// What the recorder wrote to its output, a temporary file.
std::string written(std::FILE* output) {
  std::string text;
  std::rewind(output);
  for (int c = std::fgetc(output); c != EOF; c = std::fgetc(output)) text.push_back(static_cast<char>(c));
  return text;
}

TEST(LogMessageHandlerTest, RecordsQtMessagesExceptThoseItWasToldToLeaveOut) {
  std::FILE* output = std::tmpfile();
  ASSERT_NE(output, nullptr);
  constexpr std::array<std::string_view, 1> unrecorded{"Cannot create platform OpenGL context"};
  {
    const LogRecorder recorder{::fileno(output), std::nullopt};
    const LogMessageHandler handler{recorder, unrecorded};
    qWarning("Cannot create platform OpenGL context, neither GLX nor EGL are enabled");
    qWarning("the page crashed");
    qCInfo(test_category, "OpenGL context: Cannot create platform OpenGL context");
  }
  qWarning("after the handler");
  const std::string text = written(output);
  std::fclose(output);

  EXPECT_EQ(text.find("neither GLX"), std::string::npos) << text;
  EXPECT_NE(text.find("[default][WARN] the page crashed"), std::string::npos) << text;
  // Only a message's beginning counts.
  EXPECT_NE(text.find("[vornix.test][INFO] OpenGL context: Cannot create"), std::string::npos) << text;
  EXPECT_EQ(text.find("after the handler"), std::string::npos) << text;
}

}  // namespace
}  // namespace vornix::shell
