#include "session/sign_in_link_handler.hpp"

#include "store/settings_json.hpp"
#include "support/memory_credential_store.hpp"
#include "support/run_coroutine.hpp"
#include "support/temporary_folder.hpp"
#include "unit/recording_window.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <string>
#include <vector>

namespace vornix {
namespace {

class SignInLinkHandlerTest : public ::testing::Test {
 protected:
  SignInLinkHandlerTest() {
    events.listen("settings-updated", [this](const EventPayload& payload) {
      settings_updates.push_back(payload.dump());
      window_requests_at_update = window.requests().size();
    });
  }

  std::shared_ptr<SettingsStore> make_store() {
    AgentSettings stored;
    stored.vornix_backend_url = "ws://localhost:8080";
    stored.access_token = "old-access";
    stored.refresh_token = "old-refresh";
    stored.api_key = "deployment-key";
    return std::make_shared<SettingsStore>(stored, SettingsFile{folder.path() / "settings.json", credentials});
  }

  RelayCommand next_relay_command() {
    return testing::run_coroutine(io, [this]() -> boost::asio::awaitable<RelayCommand> {
      co_return *co_await relay.receiver.receive();
    }());
  }

  // What is stored for the next start: the file and the credential store together.
  AgentSettings reloaded() const { return SettingsFile{folder.path() / "settings.json", credentials}.load(); }

  testing::TemporaryFolder folder;
  mutable testing::MemoryCredentialStore credentials;
  boost::asio::io_context io;
  EventBus events;
  testing::RecordingWindow window;
  BoundedChannel<ObsCommand> obs = make_bounded_channel<ObsCommand>(io.get_executor());
  BoundedChannel<RelayCommand> relay = make_bounded_channel<RelayCommand>(io.get_executor());
  AppState state{make_store(), obs.sender, relay.sender};
  std::vector<std::string> settings_updates;
  std::size_t window_requests_at_update = 0;
};

TEST_F(SignInLinkHandlerTest, StoresBothTokensConnectsTheRelayShowsTheWindowAndTellsThePages) {
  sign_in_with_link(SignInLink{"new-access", "new-refresh"}, state, events, &window, io.get_executor());

  EXPECT_EQ(state.settings->snapshot().access_token, "new-access");
  EXPECT_EQ(reloaded().access_token, "new-access");
  EXPECT_EQ(reloaded().refresh_token, "new-refresh");
  EXPECT_EQ(next_relay_command(),
            RelayCommand{relay_command::Connect("ws://localhost:8080", "new-access", "deployment-key")});
  io.run_for(std::chrono::milliseconds{50});
  EXPECT_EQ(window.requests(), std::vector<std::string>{"show_and_focus"});
  ASSERT_EQ(settings_updates.size(), 1U);
  EXPECT_EQ(settings_updates[0], settings_to_json(state.settings->snapshot()).dump());
  EXPECT_NE(settings_updates[0].find(R"("accessToken":"new-access","refreshToken":"new-refresh")"), std::string::npos);
  EXPECT_EQ(window_requests_at_update, 1U) << "the window is shown before the pages hear of it";
}

TEST_F(SignInLinkHandlerTest, KeepsTheStoredRefreshTokenWhenTheLinkHasNone) {
  sign_in_with_link(SignInLink{"", std::nullopt}, state, events, &window, io.get_executor());

  EXPECT_EQ(reloaded().access_token, "");
  EXPECT_EQ(reloaded().refresh_token, "old-refresh");
  EXPECT_EQ(next_relay_command(), RelayCommand{relay_command::Connect("ws://localhost:8080", "", "deployment-key")});
}

TEST_F(SignInLinkHandlerTest, StillShowsTheWindowAndTellsThePagesWhenTheRelayLinkHasEnded) {
  { auto ended = std::move(relay.receiver); }

  sign_in_with_link(SignInLink{"new-access", std::nullopt}, state, events, &window, io.get_executor());
  io.run_for(std::chrono::milliseconds{50});

  EXPECT_EQ(window.requests(), std::vector<std::string>{"show_and_focus"});
  EXPECT_EQ(settings_updates.size(), 1U);
  EXPECT_EQ(reloaded().access_token, "new-access");
}

}  // namespace
}  // namespace vornix
