// The login, refresh_session and logout commands, with a real HTTP client against a scripted
// backend on the loopback.

#include "commands/session_commands.hpp"

#include "commands/command_dispatcher.hpp"
#include "session/session_keeper.hpp"

#include "integration/throwaway_secret.hpp"
#include "store/settings_json.hpp"
#include "support/case_names.hpp"
#include "support/child_process.hpp"
#include "support/memory_credential_store.hpp"
#include "support/recording_diagnostics.hpp"
#include "support/run_coroutine.hpp"
#include "support/scripted_http_server.hpp"
#include "support/temporary_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using nlohmann::ordered_json;
using testing::ScriptedReply;
using Line = testing::RecordingDiagnostics::Line;

// Everything runs on one io_context that the test thread drives through run_coroutine or poll. The
// backend is a ScriptedHttpServer on the loopback, and the settings store starts with the old
// token pair and a deployment API key.
class SessionCommandsTest : public ::testing::Test {
 protected:
  // settings-updated payloads are collected in order, so tests can count them and compare them
  // with settings_to_json of the stored settings.
  SessionCommandsTest() {
    // Events are emitted on the runtime, which here is the test's own thread.
    events.listen("settings-updated",
                  [this](const EventPayload& payload) { settings_updates.push_back(payload); });
  }

  std::string stored_url() const { return "ws://127.0.0.1:" + std::to_string(server.port()); }

  std::shared_ptr<SettingsStore> make_store() {
    AgentSettings initial;
    initial.vornix_backend_url = stored_url();
    initial.access_token = old_access;
    initial.refresh_token = old_refresh;
    initial.api_key = "deployment-key";
    return std::make_shared<SettingsStore>(
        initial, SettingsFile{folder.path() / "settings.json", credentials});
  }

  // The command runs on `io` until it completes, with a 30 second limit.
  CommandResult call(AsyncCommand command, const char* name, json arguments = json::object()) {
    return testing::run_coroutine(io, command(context, CommandArguments{name, std::move(arguments)}),
                                  30s);
  }

  CommandResult log_in() {
    return call(&login, "login", json{{"email", "user@example.com"}, {"password", password}});
  }

  // Every command put on the relay channel so far: a marker follows them, and all before it are
  // taken.
  std::vector<RelayCommand> relay_commands_sent() {
    // The marker is a Connect no command under test produces. Sending it after all earlier
    // commands and reading until it returns lets the drain stop without waiting on an empty
    // channel.
    const RelayCommand marker = relay_command::Connect{"end of test", "", ""};
    EXPECT_TRUE(testing::run_coroutine(io, relay.sender.send(marker)));
    return testing::run_coroutine(io, [this, marker]() -> boost::asio::awaitable<std::vector<RelayCommand>> {
      std::vector<RelayCommand> sent;
      // The loop also ends when receive yields nothing, that is, when the channel has closed.
      for (auto command = co_await relay.receiver.receive(); command && *command != marker;
           command = co_await relay.receiver.receive()) {
        sent.push_back(*command);
      }
      co_return sent;
    }());
  }

  // The receiver is moved into a local that is destroyed on return. This closes the channel, so
  // later relay sends fail with "channel closed".
  void end_relay_link() { auto gone = std::move(relay.receiver); }

  std::pair<std::string, std::string> stored_tokens() const {
    const AgentSettings stored = settings->snapshot();
    return {stored.access_token, stored.refresh_token};
  }

  const std::string password = testing::throwaway_secret();
  const std::string old_access = testing::throwaway_secret();
  const std::string old_refresh = testing::throwaway_secret();
  const std::string new_access = testing::throwaway_secret();
  const std::string new_refresh = testing::throwaway_secret();

  testing::ScriptedHttpServer server;
  testing::TemporaryFolder folder;
  testing::MemoryCredentialStore credentials;
  testing::RecordingDiagnostics diagnostics;
  EventBus events;
  std::vector<EventPayload> settings_updates;
  boost::asio::io_context io;
  // make_store reads `server`, `folder` and `credentials`, so this member must stay declared after
  // them. Members are constructed in declaration order.
  std::shared_ptr<SettingsStore> settings = make_store();
  BoundedChannel<ObsCommand> obs = make_bounded_channel<ObsCommand>(io.get_executor());
  BoundedChannel<RelayCommand> relay = make_bounded_channel<RelayCommand>(io.get_executor());
  HttpClient http{10s};
  BackendSession backend{http, diagnostics};
  // Every command in these tests gets this context: the shared settings store, the senders of both
  // channels, the event bus with the diagnostics, and the backend session.
  CommandContext context{AppState{settings, obs.sender, relay.sender},
                         AppHandle{events, diagnostics}, backend};
};

// --- login -----------------------------------------------------------------------------------

TEST_F(SessionCommandsTest, LoginStoresTheTokensConnectsTheRelayAndAnswersThem) {
  // Each server.reply queues the answer to the next request the scripted server receives.
  server.reply({200, json{{"access_token", new_access}, {"refresh_token", new_refresh}}.dump()});

  const auto result = log_in();

  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->dump(), ordered_json({{"accessToken", new_access},
                                          {"refreshToken", new_refresh}}).dump());
  // The tokens reach the store and the credential store. The Connect that follows carries the new
  // access token and the kept API key.
  EXPECT_EQ(stored_tokens(), std::pair(new_access, new_refresh));
  EXPECT_EQ(credentials.entries().at("accessToken"), new_access) << "saved";
  const std::vector<RelayCommand> connect_with_new_token{
      relay_command::Connect{stored_url(), new_access, "deployment-key"}};
  EXPECT_EQ(relay_commands_sent(), connect_with_new_token);
  EXPECT_TRUE(settings_updates.empty()) << "the pages save the tokens themselves";
  const auto lines = diagnostics.lines();
  // Login writes three diagnostic lines. Only the last one, the relay connect, is checked here.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], (Line{Line::Stream::progress, "[IPC] connecting relay to " + stored_url()}));
  const auto body = json::parse(server.requests().at(0).body);
  EXPECT_EQ(body, (json{{"email", "user@example.com"}, {"password", password}}));
}

TEST_F(SessionCommandsTest, LoginWithoutRefreshTokenLeavesNoneForRefreshSession) {
  // Without a refresh_token the stored one becomes empty. refresh_session then fails locally, and
  // the backend sees just the login.
  server.reply({200, json{{"access_token", new_access}}.dump()});

  const auto result = log_in();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->dump(), ordered_json({{"accessToken", new_access}, {"refreshToken", ""}}).dump());
  EXPECT_EQ(stored_tokens(), std::pair(new_access, std::string{}));

  const auto refreshed = call(&refresh_session, "refresh_session");
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error(), "No refresh token available");
  EXPECT_EQ(server.requests().size(), 1u) << "only the login reached the backend";
}

TEST_F(SessionCommandsTest, RefusedLoginChangesNothing) {
  // The message of a refused answer becomes the command's error.
  server.reply({401, R"({"message":"Wrong e-mail or password"})"});

  const auto result = log_in();

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Wrong e-mail or password");
  EXPECT_EQ(stored_tokens(), std::pair(old_access, old_refresh));
  // settings.json is never written when the login is refused.
  EXPECT_FALSE(folder.read("settings.json").has_value()) << "nothing was saved";
  EXPECT_EQ(relay_commands_sent(), std::vector<RelayCommand>{});
}

// The URL is stored only with the tokens that backend issued; the stored session stays with its own
// backend when the sign-in elsewhere fails.
TEST_F(SessionCommandsTest, LoginAtAnotherBackendStoresItsUrlOnlyWithItsTokens) {
  // A second scripted server plays the other backend. Login's backendUrl argument directs both
  // attempts there, and the stored server receives nothing.
  testing::ScriptedHttpServer other;
  const std::string other_url = "ws://127.0.0.1:" + std::to_string(other.port());
  const json arguments{{"email", "user@example.com"}, {"password", password}, {"backendUrl", other_url}};
  other.reply({401, R"({"message":"Wrong e-mail or password"})"});

  const auto refused = call(&login, "login", arguments);

  ASSERT_FALSE(refused);
  // After the refused attempt the stored URL is still that of the original backend.
  EXPECT_EQ(settings->snapshot().vornix_backend_url, stored_url());
  EXPECT_EQ(stored_tokens(), std::pair(old_access, old_refresh));
  EXPECT_EQ(relay_commands_sent(), std::vector<RelayCommand>{});

  other.reply({200, json{{"access_token", new_access}, {"refresh_token", new_refresh}}.dump()});

  const auto signed_in = call(&login, "login", arguments);

  ASSERT_TRUE(signed_in) << signed_in.error();
  // Only after success is the other URL stored, together with its tokens, and used for the
  // Connect.
  EXPECT_EQ(settings->snapshot().vornix_backend_url, other_url);
  EXPECT_EQ(stored_tokens(), std::pair(new_access, new_refresh));
  const std::vector<RelayCommand> connect_there{relay_command::Connect{other_url, new_access, "deployment-key"}};
  EXPECT_EQ(relay_commands_sent(), connect_there);
  EXPECT_TRUE(server.requests().empty()) << "nothing went to the stored backend";
  ASSERT_EQ(other.requests().size(), 2u);
  EXPECT_EQ(json::parse(other.requests()[1].body), (json{{"email", "user@example.com"}, {"password", password}}));
}

TEST_F(SessionCommandsTest, LoginAfterTheRelayLinkEndedKeepsTheTokensButFails) {
  // The tokens are already stored when the relay send fails. The command still reports the channel
  // error.
  end_relay_link();
  server.reply({200, json{{"access_token", new_access}, {"refresh_token", new_refresh}}.dump()});

  const auto result = log_in();

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "channel closed");
  EXPECT_EQ(stored_tokens(), std::pair(new_access, new_refresh));
}

// `name` becomes the suffix of each instantiated test's name through the generator lambda below.
struct ArgumentCase {
  const char* name;
  json arguments;
  std::string error;
};

class LoginArgumentsTest : public SessionCommandsTest,
                           public ::testing::WithParamInterface<ArgumentCase> {};

// Argument checks come before any request, so a bad argument never reaches the backend or the
// store.
TEST_P(LoginArgumentsTest, NamesTheArgumentAndSendsNothing) {
  const auto result = call(&login, "login", GetParam().arguments);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), GetParam().error);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(stored_tokens(), std::pair(old_access, old_refresh));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginArgumentsTest,
    ::testing::Values(
        ArgumentCase{"none", json::object(), "login: argument 'email': missing"},
        ArgumentCase{"no_password", json{{"email", "a@b.c"}}, "login: argument 'password': missing"},
        ArgumentCase{"email_a_number", json{{"email", 5}, {"password", "p"}},
                     "login: argument 'email': expected a string"},
        ArgumentCase{"password_null", json{{"email", "a@b.c"}, {"password", nullptr}},
                     "login: argument 'password': expected a string"},
        ArgumentCase{"backend_url_a_number", json{{"email", "a@b.c"}, {"password", "p"}, {"backendUrl", 8080}},
                     "login: argument 'backendUrl': expected a string"}),
    [](const auto& test) { return std::string{test.param.name}; });

// --- refresh_session -------------------------------------------------------------------------

TEST_F(SessionCommandsTest, RefreshStoresTellsThePagesAndReconnectsTheRelay) {
  // The refresh endpoint's tokens sit under "data", unlike login's top-level fields.
  server.reply(
      {200, json{{"data", {{"access_token", new_access}, {"refresh_token", new_refresh}}}}.dump()});

  const auto result = call(&refresh_session, "refresh_session");

  ASSERT_TRUE(result) << result.error();
  // A successful refresh answers with JSON null.
  EXPECT_EQ(*result, nullptr);
  // The request body carries the stored refresh token, that is, the old one.
  EXPECT_EQ(server.requests().at(0).body, json({{"refresh_token", old_refresh}}).dump());
  EXPECT_EQ(stored_tokens(), std::pair(new_access, new_refresh));
  ASSERT_EQ(settings_updates.size(), 1u);
  // Unlike login, refresh sends one settings-updated event carrying the full stored settings.
  EXPECT_EQ(settings_updates[0], settings_to_json(settings->snapshot()));
  EXPECT_EQ(settings_updates[0]["accessToken"], new_access);
  EXPECT_EQ(settings_updates[0]["refreshToken"], new_refresh);
  const std::vector<RelayCommand> connect_with_new_token{
      relay_command::Connect{stored_url(), new_access, "deployment-key"}};
  EXPECT_EQ(relay_commands_sent(), connect_with_new_token);
  // A refresh run as a command writes no diagnostic lines.
  EXPECT_EQ(diagnostics.lines(), std::vector<Line>{});
}

TEST_F(SessionCommandsTest, FailedRefreshChangesNothingAndTellsNobody) {
  server.reply({401, R"({"message":"Session expired"})"});

  const auto result = call(&refresh_session, "refresh_session");

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Session expired");
  EXPECT_EQ(stored_tokens(), std::pair(old_access, old_refresh));
  EXPECT_TRUE(settings_updates.empty());
  EXPECT_EQ(relay_commands_sent(), std::vector<RelayCommand>{});
}

// The event is emitted before the relay send fails, so it still arrives along with the stored
// tokens.
TEST_F(SessionCommandsTest, RefreshAfterTheRelayLinkEndedKeepsTheTokensAndTheEvent) {
  end_relay_link();
  server.reply(
      {200, json{{"data", {{"access_token", new_access}, {"refresh_token", new_refresh}}}}.dump()});

  const auto result = call(&refresh_session, "refresh_session");

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "channel closed");
  EXPECT_EQ(stored_tokens(), std::pair(new_access, new_refresh));
  EXPECT_EQ(settings_updates.size(), 1u);
}

// The user signs out, or in as someone else, while the backend is still answering a refresh: the
// refreshed session is no longer the one in force, and must not come back.
class RefreshOverlapTest : public SessionCommandsTest {
 protected:
  // refresh_session, with the backend's reply held back until `meanwhile` has happened.
  template <class Meanwhile>
  CommandResult refresh_while(Meanwhile meanwhile) {
    // The reply is queued first and held, so the refresh request is answered by it only when
    // release is called.
    server.reply({200, json{{"data", {{"access_token", new_access}, {"refresh_token", new_refresh}}}}.dump(), {},
                  ScriptedReply::Shape::held_until_released});
    // co_spawn with use_future lets the test poll the loop in steps instead of running the command
    // to completion.
    auto refreshed = boost::asio::co_spawn(
        io, refresh_session(context, CommandArguments{"refresh_session", json::object()}), boost::asio::use_future);
    // Polling goes on until the backend has the request, so the refresh is in flight before
    // `meanwhile` runs.
    EXPECT_TRUE(testing::eventually([this] {
      io.restart();
      io.poll();
      return !server.requests().empty();
    }));
    // The interfering action runs while the backend's answer is still withheld. Afterwards the
    // loop is polled until the refresh finishes.
    meanwhile();
    server.release();
    EXPECT_TRUE(testing::eventually([&] {
      io.restart();
      io.poll();
      return refreshed.wait_for(0s) == std::future_status::ready;
    }));
    return refreshed.get();
  }

  const std::string other_access = testing::throwaway_secret();
  const std::string other_refresh = testing::throwaway_secret();
};

TEST_F(RefreshOverlapTest, ASignOutDuringTheRefreshStays) {
  const auto result = refresh_while([this] {
    // Clearing both tokens through the store is how a sign-out appears to the refresh.
    settings->update([](AgentSettings& record) {
      record.access_token.clear();
      record.refresh_token.clear();
    });
  });

  // The refresh detects the change and keeps the cleared session. It emits no event and sends no
  // relay command.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Session changed during refresh");
  EXPECT_EQ(stored_tokens(), std::pair(std::string{}, std::string{}));
  EXPECT_TRUE(settings_updates.empty());
  EXPECT_EQ(relay_commands_sent(), std::vector<RelayCommand>{});
}

TEST_F(RefreshOverlapTest, ASignInAsAnotherAccountDuringTheRefreshStays) {
  const auto result = refresh_while([this] {
    // This reply serves the login's request, because the held reply was already taken by the
    // refresh.
    server.reply({200, json{{"access_token", other_access}, {"refresh_token", other_refresh}}.dump()});
    ASSERT_TRUE(log_in());
  });

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Session changed during refresh");
  // The stored tokens are the other account's. The refresh result is discarded, and the only relay
  // command is the login's Connect.
  EXPECT_EQ(stored_tokens(), std::pair(other_access, other_refresh));
  EXPECT_TRUE(settings_updates.empty());
  const std::vector<RelayCommand> only_the_sign_in{
      relay_command::Connect{stored_url(), other_access, "deployment-key"}};
  EXPECT_EQ(relay_commands_sent(), only_the_sign_in);
}

// --- renewing the session of an agent without pages ----------------------------------------------

class SessionKeeperTest : public SessionCommandsTest {
 protected:

  // Lets the refresh that an event may have started run its course: its HTTP exchange runs on a
  // thread of its own and hands the result back to the loop.
  void settle() {
    // Fifty rounds of 20 ms give the refresh's HTTP thread about a second to hand its result back,
    // with the loop polled each round.
    for (int round = 0; round < 50; ++round) {
      std::this_thread::sleep_for(20ms);
      io.restart();
      io.poll();
    }
  }

  // The keeper starts refreshes through the dispatcher, which runs them on the test's loop.
  CommandDispatcher dispatcher{context, io.get_executor()};
  SessionKeeper keeper{dispatcher, diagnostics};
};

TEST_F(SessionKeeperTest, RenewsTheSessionOnlyWhenTheBackendRefusesTheToken) {
  struct Case {
    const char* name;
    RelayRefusal refusal;
    bool renews;
  };
  // Only a close with 1008 or an upgrade refused with 401 counts as a refused token. A version
  // refusal and a 403 on the API key do not.
  const Case cases[] = {
      {"closed with 1008", {1008, "auth_failed"}, true},
      {"upgrade refused with 401", {401, "unauthorized"}, true},
      {"version too old", {4000, "version_too_old"}, false},
      {"api key refused", {403, "unauthorized"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server and the store are shared across cases, so requests are counted from each case's
    // start.
    const auto requests_before = server.requests().size();
    if (c.renews) {
      // A reply is queued only when a request is expected, so no unused answer is left behind for
      // a later case.
      server.reply({200, json{{"data", {{"access_token", new_access}, {"refresh_token", new_refresh}}}}.dump()});
    }
    keeper.refused(c.refusal);
    settle();

    EXPECT_EQ(server.requests().size(), requests_before + (c.renews ? 1 : 0));
    const std::vector<RelayCommand> reconnect{relay_command::Connect{stored_url(), new_access, "deployment-key"}};
    EXPECT_EQ(relay_commands_sent(), c.renews ? reconnect : std::vector<RelayCommand>{});
  }
}

TEST_F(SessionKeeperTest, ARefusedRefreshIsSaidOnceAndLeavesTheRelayAlone) {
  // The refusal answer is held, so the second refused call arrives while the first refresh is
  // still waiting for it.
  server.reply({401, R"({"message":"Session expired"})", {}, testing::ScriptedReply::Shape::held_until_released});

  keeper.refused({1008, "auth_failed"});
  keeper.refused({1008, "auth_failed"});  // while the first one runs
  settle();
  server.release();
  settle();

  // Because the second refusal arrives during the first refresh, exactly one refresh request is
  // made.
  EXPECT_EQ(server.requests().size(), 1u) << "a refresh token works once: no second refresh at the same time";
  // The progress line appears once, not once per refusal. The failure line passes on the backend's
  // message.
  EXPECT_EQ(diagnostics.lines(),
            (std::vector<Line>{{Line::Stream::progress, "[IPC] the backend refused the access token; refreshing the session"},
                               {Line::Stream::failure, "[IPC] the session has expired (Session expired); sign in again "
                                                       "with `vornix-agent login`"}}));
  EXPECT_EQ(relay_commands_sent(), std::vector<RelayCommand>{});
  // A refused refresh leaves the old tokens stored and sends nothing to the relay.
  EXPECT_EQ(stored_tokens(), std::pair(old_access, old_refresh));
}

// --- logout ----------------------------------------------------------------------------------

TEST_F(SessionCommandsTest, LogoutSignsOutHereWhateverTheBackendAnswers) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::optional<std::string> revocation_error_start;
  };
  // The three cases are a revocation accepted with 204, an error reply, and a dropped connection.
  // Only the last two report a revocationError, checked by its start.
  const Case cases[] = {
      {"revoked", {204, ""}, std::nullopt},
      {"refused", {500, R"({"message":"down"})"}, "the backend answered 500 Internal Server Error"},
      {"dropped", {200, "", {}, ScriptedReply::Shape::no_reply}, "error sending request to http://127.0.0.1:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case first restores the old session and clears the collected events, because the
    // previous case's logout emptied both.
    settings->update([this](AgentSettings& record) {
      record.access_token = old_access;
      record.refresh_token = old_refresh;
    });
    settings_updates.clear();
    server.reply(c.reply);
    const auto requests_before = server.requests().size();

    const auto result = call(&logout, "logout");

    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->value("signedOut", false), true);
    if (c.revocation_error_start) {
      EXPECT_THAT(result->value("revocationError", ""), ::testing::StartsWith(*c.revocation_error_start));
    } else {
      EXPECT_FALSE(result->contains("revocationError")) << result->dump();
    }
    ASSERT_EQ(server.requests().size(), requests_before + 1);
    // The revocation request carries the access token that was in force before logout cleared it.
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer " + old_access);
    EXPECT_EQ(stored_tokens(), std::pair(std::string{}, std::string{}));
    // Logout removes the refresh token from the credential store as well as from the settings.
    EXPECT_FALSE(credentials.entries().contains("refreshToken")) << "saved";
    EXPECT_EQ(relay_commands_sent(), std::vector<RelayCommand>{relay_command::Disconnect{}});
    ASSERT_EQ(settings_updates.size(), 1u);
    EXPECT_EQ(settings_updates[0], settings_to_json(settings->snapshot()));
  }
}

// However long the backend takes to answer, the session is over here before it does.
TEST_F(SessionCommandsTest, LogoutSignsOutBeforeTheBackendAnswers) {
  // The revocation reply is held back to show the local sign-out does not wait for it.
  server.reply({204, "", {}, ScriptedReply::Shape::held_until_released});
  auto signed_out = boost::asio::co_spawn(io, logout(context, CommandArguments{"logout", json::object()}),
                                          boost::asio::use_future);
  ASSERT_TRUE(testing::eventually([this] {
    io.restart();
    io.poll();
    return !server.requests().empty();
  }));

  // While the backend has not yet answered, the tokens are already empty and the event has already
  // been sent.
  EXPECT_EQ(stored_tokens(), std::pair(std::string{}, std::string{}));
  EXPECT_EQ(settings_updates.size(), 1u);

  server.release();
  EXPECT_TRUE(testing::eventually([&] {
    io.restart();
    io.poll();
    return signed_out.wait_for(0s) == std::future_status::ready;
  }));
  // The Disconnect for the relay is in the channel once the command finishes.
  EXPECT_EQ(relay_commands_sent(), std::vector<RelayCommand>{relay_command::Disconnect{}});
}

TEST_F(SessionCommandsTest, LogoutWithoutSessionMakesNoRequest) {
  // Only the access token is cleared. Without it logout makes no request, yet it still empties the
  // refresh token.
  settings->update([](AgentSettings& record) { record.access_token.clear(); });

  const auto result = call(&logout, "logout");

  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->dump(), R"({"signedOut":true})");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(stored_tokens(), std::pair(std::string{}, std::string{})) << "the refresh token goes too";
}

}  // namespace
}  // namespace vornix
