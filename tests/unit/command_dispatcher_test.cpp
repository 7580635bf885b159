#include "commands/command_dispatcher.hpp"

#include "state/credential_store_report.hpp"

#include "support/case_names.hpp"
#include "support/memory_credential_store.hpp"
#include "support/recording_diagnostics.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vornix {
namespace {

using nlohmann::ordered_json;

const std::string saved_settings =
    R"({"obsHost":"studio.lan","obsPort":4460,"obsPassword":"obs-secret",)"
    R"("vornixBackendUrl":"ws://localhost:8080","accessToken":"access-secret",)"
    R"("refreshToken":"refresh-secret","launchOnStartup":true})";

class CommandDispatcherTest : public ::testing::Test {
 protected:
  std::shared_ptr<SettingsStore> make_store() {
    AgentSettings initial;
    initial.api_key = "deployment-key";
    return std::make_shared<SettingsStore>(
        initial, SettingsFile{folder.path() / "settings.json", credentials},
        [this](const SettingsStore& changed) {
          report_credential_store_status(AppHandle{events, diagnostics}, changed);
        });
  }

  // The reply of a command that answers at once, or nothing when the name is not handled.
  std::optional<CommandResult> call_with(std::string_view name, nlohmann::json arguments) {
    std::optional<CommandResult> reply;
    const bool handled = dispatcher.dispatch(name, std::move(arguments),
                                             [&reply](CommandResult result) { reply = std::move(result); });
    EXPECT_EQ(handled, reply.has_value());
    return reply;
  }

  // The same with the arguments as JSON text, which the socket reads before the dispatcher.
  std::optional<CommandResult> call(std::string_view name, std::string_view arguments) {
    return call_with(name, nlohmann::json::parse(arguments));
  }

  std::string call_error(std::string_view name, std::string_view arguments) {
    auto reply = call(name, arguments);
    if (!reply || *reply) return "no error";
    return reply->error();
  }

  ordered_json current_settings() { return answer("get_settings", "{}"); }

  // The value a command answered; a test failure when it answered an error.
  ordered_json answer(std::string_view name, std::string_view arguments) {
    const auto reply = call(name, arguments);
    if (!reply) return "not handled";
    EXPECT_TRUE(*reply) << reply->error();
    return *reply ? **reply : ordered_json{"error"};
  }

  testing::TemporaryFolder folder;
  testing::MemoryCredentialStore credentials;
  testing::RecordingDiagnostics diagnostics;
  EventBus events;
  boost::asio::io_context io;
  std::shared_ptr<SettingsStore> settings = make_store();
  BoundedChannel<ObsCommand> obs_commands = make_bounded_channel<ObsCommand>(io.get_executor());
  BoundedChannel<RelayCommand> relay_commands = make_bounded_channel<RelayCommand>(io.get_executor());
  HttpClient http;
  BackendSession backend{http, diagnostics};
  CommandDispatcher dispatcher{
      CommandContext{AppState{settings, obs_commands.sender, relay_commands.sender},
                     AppHandle{events, diagnostics}, backend},
      io.get_executor()};
};

TEST_F(CommandDispatcherTest, HandlesOnlyTheExactNames) {
  EXPECT_FALSE(call("get_Settings", "{}"));
  EXPECT_FALSE(call("GET_SETTINGS", "{}"));
  EXPECT_FALSE(call("get_settings ", "{}"));
  EXPECT_FALSE(call("launch_missiles", "{}"));
  EXPECT_TRUE(call("get_settings", "{}"));
}

TEST_F(CommandDispatcherTest, GetSettingsAnswersTheSevenValuesInFieldOrderWithSecrets) {
  EXPECT_EQ(current_settings().dump(),
            R"({"obsHost":"localhost","obsPort":4455,"obsPassword":"","vornixBackendUrl":")" +
                std::string{build_config::default_backend_url} +
                R"(","accessToken":"","refreshToken":"","launchOnStartup":false})");
  const auto bare = call_with("get_settings", nullptr);
  ASSERT_TRUE(bare && *bare) << "no arguments at all";
  EXPECT_EQ(**bare, current_settings());
}

TEST_F(CommandDispatcherTest, SaveSettingsReplacesTheRecordButNotTheRelayApiKey) {
  EXPECT_EQ(answer("save_settings", R"({"settings":)" + saved_settings + "}"), nullptr);

  EXPECT_EQ(current_settings().dump(), saved_settings);
  EXPECT_EQ(settings->snapshot().api_key, "deployment-key");
  EXPECT_EQ(credentials.read("accessToken"), "access-secret");
  EXPECT_TRUE(folder.read("settings.json").has_value());
}

TEST_F(CommandDispatcherTest, SaveSettingsIgnoresUnknownKeysAndDefaultsTheRefreshToken) {
  ordered_json incoming = ordered_json::parse(saved_settings);
  incoming.erase("refreshToken");
  incoming["api_key"] = "from-the-page";
  incoming["obsPort"] = 0;

  EXPECT_EQ(answer("save_settings", ordered_json{{"settings", incoming}}.dump()), nullptr);

  const AgentSettings stored = settings->snapshot();
  EXPECT_EQ(stored.refresh_token, "");
  EXPECT_EQ(stored.obs_port, 0);
  EXPECT_EQ(stored.api_key, "deployment-key");
}

// The pages learn of the memory-only state from the event when it changes, and from the command
// when they load later.
TEST_F(CommandDispatcherTest, SaveSettingsTellsWhetherSecretsAreKeptInMemoryOnly) {
  std::vector<std::string> told;
  events.listen("credential-store-status",
                [&told](const EventPayload& payload) { told.push_back(payload.dump()); });
  const std::string refused = R"({"reason":"refused","secretsKeptInMemoryOnly":true})";
  const std::string unreachable = R"({"reason":"unreachable","secretsKeptInMemoryOnly":true})";
  const std::string stored = R"({"reason":"none","secretsKeptInMemoryOnly":false})";
  const std::string save = R"({"settings":)" + saved_settings + "}";
  EXPECT_EQ(answer("get_credential_store_status", "{}").dump(), stored);

  credentials.set_refusal("accessToken", testing::MemoryCredentialStore::Refusal::new_values);
  answer("save_settings", save);
  answer("save_settings", save);
  EXPECT_EQ(answer("get_credential_store_status", "{}").dump(), refused);

  credentials.set_reachable(false);
  answer("save_settings", save);
  EXPECT_EQ(answer("get_credential_store_status", "{}").dump(), unreachable);

  credentials.set_reachable(true);
  credentials.set_refusal("accessToken", testing::MemoryCredentialStore::Refusal::none);
  answer("save_settings", save);
  EXPECT_EQ(answer("get_credential_store_status", "{}").dump(), stored);

  EXPECT_EQ(told, (std::vector<std::string>{refused, unreachable, stored}));
  EXPECT_EQ(credentials.read("accessToken"), "access-secret");
  for (const auto& line : diagnostics.lines()) {
    EXPECT_EQ(line.text.find("-secret"), std::string::npos) << "a secret in: " << line.text;
  }
}

struct RejectedCall {
  const char* name;
  std::string arguments;
  std::string error;
};

// The command line changes some fields while the agent may be renewing the session: the fields it
// leaves out keep the values of the moment, not those of an older read.
TEST_F(CommandDispatcherTest, ChangeSettingsChangesOnlyTheNamedFields) {
  answer("save_settings", R"({"settings":)" + saved_settings + "}");
  settings->update([](AgentSettings& record) { record.refresh_token = "renewed-secret"; });

  EXPECT_EQ(answer("change_settings", R"({"changes":{"obsHost":"other.lan","obsPort":4470}})"), nullptr);

  ordered_json expected = ordered_json::parse(saved_settings);
  expected["obsHost"] = "other.lan";
  expected["obsPort"] = 4470;
  expected["refreshToken"] = "renewed-secret";
  EXPECT_EQ(current_settings(), expected);
  EXPECT_EQ(settings->snapshot().api_key, "deployment-key");
  EXPECT_EQ(credentials.read("refreshToken"), "renewed-secret");
}

TEST_F(CommandDispatcherTest, ChangeSettingsRefusesWhatSaveSettingsRefusesAndChangesNothing) {
  const RejectedCall cases[] = {
      {"no_argument", "{}", "change_settings: argument 'changes': missing"},
      {"port_as_text", R"({"changes":{"obsPort":"4455"}})",
       "change_settings: argument 'changes': invalid value for 'obsPort': expected an integer from 0 to 65535"},
      {"token_null", R"({"changes":{"obsHost":"a","accessToken":null}})",
       "change_settings: argument 'changes': invalid type for 'accessToken': expected a string"},
      {"changes_array", R"({"changes":[]})", "change_settings: argument 'changes': invalid type: expected an object"},
  };
  const auto before = current_settings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call_error("change_settings", c.arguments), c.error);
    EXPECT_EQ(current_settings(), before);
  }
  EXPECT_FALSE(folder.read("settings.json").has_value()) << "nothing was saved";
}

// Tokens are good only at the backend that issued them: pointing the agent elsewhere signs out, so
// that the old refresh token never reaches the new host, and the caller hears that its copy of the
// tokens is gone.
TEST_F(CommandDispatcherTest, ANewBackendUrlEndsTheStoredSession) {
  struct Case {
    const char* name;
    std::string command;
    std::string arguments;
    bool signs_out;
  };
  ordered_json moved = ordered_json::parse(saved_settings);
  moved["vornixBackendUrl"] = "wss://elsewhere.example";
  const Case cases[] = {
      {"page_saves_a_new_url", "save_settings", ordered_json{{"settings", moved}}.dump(), true},
      {"command_line_changes_the_url", "change_settings", R"({"changes":{"vornixBackendUrl":"wss://elsewhere.example"}})",
       true},
      {"page_saves_the_same_url", "save_settings", R"({"settings":)" + saved_settings + "}", false},
      {"command_line_changes_another_field", "change_settings", R"({"changes":{"obsHost":"studio.lan"}})", false},
  };
  std::vector<EventPayload> told;
  events.listen("settings-updated", [&told](const EventPayload& payload) { told.push_back(payload); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer("save_settings", R"({"settings":)" + saved_settings + "}");
    told.clear();

    EXPECT_EQ(answer(c.command, c.arguments), nullptr);

    const AgentSettings stored = settings->snapshot();
    EXPECT_EQ(stored.access_token.empty(), c.signs_out);
    EXPECT_EQ(stored.refresh_token.empty(), c.signs_out);
    EXPECT_EQ(credentials.read("refreshToken").value_or("").empty(), c.signs_out) << "saved";
    EXPECT_EQ(told, c.signs_out ? std::vector<EventPayload>{current_settings()} : std::vector<EventPayload>{});
    const auto sent = relay_commands.receiver.try_receive();
    EXPECT_EQ(sent, c.signs_out ? std::optional<RelayCommand>{relay_command::Disconnect{}} : std::nullopt);
  }
}


class RejectedSaveTest : public CommandDispatcherTest,
                         public ::testing::WithParamInterface<RejectedCall> {};

TEST_P(RejectedSaveTest, NamesTheProblemAndChangesNothing) {
  const auto before = current_settings();

  EXPECT_EQ(call_error("save_settings", GetParam().arguments), GetParam().error);

  EXPECT_EQ(current_settings(), before);
  EXPECT_FALSE(folder.read("settings.json").has_value()) << "nothing was saved";
}

std::string without(const std::string& key) {
  ordered_json settings = ordered_json::parse(saved_settings);
  settings.erase(key);
  return ordered_json{{"settings", settings}}.dump();
}

std::string with(const std::string& key, const ordered_json& value) {
  ordered_json settings = ordered_json::parse(saved_settings);
  settings[key] = value;
  return ordered_json{{"settings", settings}}.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedSaveTest,
    ::testing::Values(
        RejectedCall{"no_argument", "{}", "save_settings: argument 'settings': missing"},
        RejectedCall{"no_obs_host", without("obsHost"),
                     "save_settings: argument 'settings': missing field 'obsHost'"},
        RejectedCall{"port_negative", with("obsPort", -1),
                     "save_settings: argument 'settings': invalid value for 'obsPort': expected "
                     "an integer from 0 to 65535"},
        RejectedCall{"port_as_text", with("obsPort", "4455"),
                     "save_settings: argument 'settings': invalid value for 'obsPort': expected "
                     "an integer from 0 to 65535"},
        RejectedCall{"launch_as_text", with("launchOnStartup", "false"),
                     "save_settings: argument 'settings': invalid type for 'launchOnStartup': "
                     "expected true or false"},
        RejectedCall{"token_null", with("accessToken", nullptr),
                     "save_settings: argument 'settings': invalid type for 'accessToken': "
                     "expected a string"},
        RejectedCall{"settings_array", R"({"settings":[]})",
                     "save_settings: argument 'settings': invalid type: expected an object"},
        RejectedCall{"arguments_not_an_object", "[1]",
                     "save_settings: invalid arguments: expected an object"},
        // Text is read where it arrives: a JSON string is not read again as arguments.
        RejectedCall{"arguments_a_string", R"("{\"settings\":{}}")",
                     "save_settings: invalid arguments: expected an object"}),
    [](const auto& test) { return std::string{test.param.name}; });

}  // namespace
}  // namespace vornix
