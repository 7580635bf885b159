/*
 * Drives resize_window and minimize_window through a real CommandDispatcher against a recording
 * window. Each test checks the JSON answer the page would see and the requests the window
 * received. The fixture builds a full command context (app state, event bus, backend session) on
 * one io_context, and call() turns that context until the answer arrives. Argument errors must
 * leave the window untouched, and with no window both commands still answer null after checking
 * their arguments.
 */
#include "commands/window_commands.hpp"

#include "commands/command_dispatcher.hpp"
#include "support/memory_credential_store.hpp"
#include "support/recording_diagnostics.hpp"
#include "support/temporary_folder.hpp"
#include "unit/recording_window.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vornix {
namespace {

class WindowCommandsTest : public ::testing::Test {
 protected:
  // The answer of a command through the dispatcher, as the page sees it: the value's JSON text,
  // or "error: " and the error text. The arguments are JSON text, as the page gives them.
  std::string call(std::string_view name, std::string_view arguments, WindowControl* target) {
    // A new dispatcher for each call, all sharing the fixture's state, diagnostics and io_context.
    CommandDispatcher dispatcher{CommandContext{state, AppHandle{events, diagnostics}, backend, target},
                                 io.get_executor()};
    std::optional<CommandResult> reply;
    // The test requires the dispatcher to accept the name. The reply may come only later, from a
    // handler run on io.
    EXPECT_TRUE(dispatcher.dispatch(name, nlohmann::json::parse(arguments),
                                    [&reply](CommandResult result) { reply = std::move(result); }));
    // An io_context that has run out of work stays stopped until restarted. Without this, every
    // call after the first would end as "no answer".
    io.restart();
    // The ten-second bound turns a command that never answers into "no answer", so the test fails
    // instead of hanging. Each turn waits at most 50 ms.
    const auto hang_guard = std::chrono::steady_clock::now() + std::chrono::seconds{10};
    while (!reply && std::chrono::steady_clock::now() < hang_guard) io.run_one_for(std::chrono::milliseconds{50});
    if (!reply) return "no answer";
    // A result that holds a value is dumped as compact JSON, for example "null" for a command with
    // nothing to return. An error is prefixed with "error: ".
    return *reply ? (*reply)->dump() : "error: " + reply->error();
  }

  testing::TemporaryFolder folder;
  testing::MemoryCredentialStore credentials;
  testing::RecordingDiagnostics diagnostics;
  testing::RecordingWindow window;
  EventBus events;
  boost::asio::io_context io;
  AppState state{std::make_shared<SettingsStore>(AgentSettings{}, SettingsFile{folder.path() / "s.json", credentials}),
                 make_bounded_channel<ObsCommand>(io.get_executor()).sender,
                 make_bounded_channel<RelayCommand>(io.get_executor()).sender};
  HttpClient http;
  BackendSession backend{http, diagnostics};
};

TEST_F(WindowCommandsTest, ResizesToAnyUnsigned32BitSizeInLogicalPixels) {
  // Sizes pass through unchanged, from 0 up to 4294967295 (2^32 − 1).
  EXPECT_EQ(call("resize_window", R"({"width":1008,"height":816})", &window), "null");
  EXPECT_EQ(call("resize_window", R"({"width":504,"height":816})", &window), "null");
  EXPECT_EQ(call("resize_window", R"({"width":0,"height":4294967295})", &window), "null");

  EXPECT_EQ(window.requests(),
            (std::vector<std::string>{"resize 1008x816", "resize 504x816", "resize 0x4294967295"}));
}

TEST_F(WindowCommandsTest, AnswersTheArgumentErrorAndLeavesTheWindowAlone) {
  // A negative, fractional, string, 2^32 or boolean value gets the same range message. A missing
  // argument and non-object arguments get their own messages, each prefixed with the command name.
  const std::string expected_integer = "expected an integer from 0 to 4294967295";
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"width":-1,"height":816})", "resize_window: argument 'width': " + expected_integer},
      {R"({"width":504.5,"height":816})", "resize_window: argument 'width': " + expected_integer},
      {R"({"width":"504","height":816})", "resize_window: argument 'width': " + expected_integer},
      {R"({"width":4294967296,"height":816})", "resize_window: argument 'width': " + expected_integer},
      {R"({"width":504,"height":true})", "resize_window: argument 'height': " + expected_integer},
      {R"({"width":504})", "resize_window: argument 'height': missing"},
      {R"([504,816])", "resize_window: invalid arguments: expected an object"},
  };
  for (const auto& [arguments, error] : cases) {
    EXPECT_EQ(call("resize_window", arguments, &window), "error: " + error) << arguments;
  }
  // None of the refused calls may have reached the window.
  EXPECT_TRUE(window.requests().empty());
}

TEST_F(WindowCommandsTest, MinimizesTheWindow) {
  EXPECT_EQ(call("minimize_window", "{}", &window), "null");
  EXPECT_EQ(window.requests(), std::vector<std::string>{"minimize"});
}

TEST_F(WindowCommandsTest, AnswerNullWithoutAWindow) {
  EXPECT_EQ(call("resize_window", R"({"width":1008,"height":816})", nullptr), "null");
  // Even "null" arguments are accepted by minimize_window when there is no window.
  EXPECT_EQ(call("minimize_window", "null", nullptr), "null");
  // Arguments are still checked when there is no window.
  EXPECT_EQ(call("resize_window", R"({"width":-5,"height":816})", nullptr),
            "error: resize_window: argument 'width': expected an integer from 0 to 4294967295");
}

}  // namespace
}  // namespace vornix
