/*
 * Checks the development backend's command-line parser. parse_backend_options takes the argument
 * list and the API key read from the environment, and returns either a filled options value or a
 * single error line. The first test checks every default when no argument is given. The second
 * gives each option and checks each field. A parameterised suite feeds bad arguments and compares
 * the exact error text. relay_settings is checked only for the version announcement it builds from
 * the options.
 */
#include "backend_options.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

namespace vornix::dev_backend {
namespace {

using namespace std::chrono_literals;

// With no arguments the API key comes only from the second parameter. The durations fall back to a
// 30s ping interval, a 10s control timeout and a 5s refresh grace, and every optional field stays
// empty.
TEST(BackendOptionsTest, DefaultsListenOnLoopback8080WithTheEnvironmentsApiKey) {
  const auto options = parse_backend_options({}, "key-from-environment");

  // ASSERT stops the test before options is dereferenced, and the streamed error shows why the
  // parse failed.
  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_FALSE(options->show_help);
  EXPECT_EQ(options->host, "127.0.0.1");
  EXPECT_EQ(options->port, 8080);
  EXPECT_EQ(options->demo_password, std::nullopt);
  EXPECT_EQ(options->api_key, "key-from-environment");
  EXPECT_EQ(options->min_agent_version, std::nullopt);
  EXPECT_TRUE(options->blocked_agent_versions.empty());
  EXPECT_EQ(options->ping_interval, 30s);
  EXPECT_EQ(options->control_timeout, 10s);
  EXPECT_EQ(options->refresh_grace, 5s);
  EXPECT_EQ(options->access_token_lifetime, std::nullopt);
  EXPECT_EQ(options->state_file, std::nullopt);
  EXPECT_EQ(options->logout_refusal, std::nullopt);
  // No --announce-version is given, so the relay settings carry no announcement at all.
  EXPECT_EQ(relay_settings(*options).announcement, std::nullopt);
}

// --blocked-agent-version appears twice to show that repeated values add up in order rather than
// the last one winning. --help comes last, yet every earlier option still takes effect.
TEST(BackendOptionsTest, TakesEveryOption) {
  const auto options = parse_backend_options({"--host",
                                              "0.0.0.0",
                                              "--port",
                                              "0",
                                              "--demo-password",
                                              "given",
                                              "--api-key",
                                              "from-flag",
                                              "--min-agent-version",
                                              "1.0.0",
                                              "--blocked-agent-version",
                                              "1.0.1",
                                              "--blocked-agent-version",
                                              "1.0.3",
                                              "--ping-interval",
                                              "250ms",
                                              "--announce-version",
                                              "1.1.0",
                                              "--macos-download-link",
                                              "https://example.test/a.dmg",
                                              "--control-timeout",
                                              "2s",
                                              "--refresh-grace",
                                              "0",
                                              "--access-token-lifetime",
                                              "90s",
                                              "--state-file",
                                              "state/backend.json",
                                              "--refuse-logout",
                                              "503",
                                              "--help"},
                                             "key-from-environment");

  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_TRUE(options->show_help);
  EXPECT_EQ(options->host, "0.0.0.0");
  // Port 0 is accepted as a port; the error cases below show that 65536 is not.
  EXPECT_EQ(options->port, 0);
  EXPECT_EQ(options->demo_password, "given");
  // The --api-key flag wins over the key passed in from the environment.
  EXPECT_EQ(options->api_key, "from-flag");
  EXPECT_EQ(options->min_agent_version->text(), "1.0.0");
  ASSERT_EQ(options->blocked_agent_versions.size(), 2u);
  // The second blocked version given lands at index 1, so command-line order is kept.
  EXPECT_EQ(options->blocked_agent_versions[1].text(), "1.0.3");
  EXPECT_EQ(options->ping_interval, 250ms);
  EXPECT_EQ(options->control_timeout, 2s);
  // A bare "0" is a valid duration without a unit, while "ms" alone and "-1" are refused in the
  // error cases.
  EXPECT_EQ(options->refresh_grace, 0ms);
  EXPECT_EQ(options->access_token_lifetime, 90s);
  EXPECT_EQ(options->state_file, "state/backend.json");
  // 503 lies inside the 400-599 range that --refuse-logout accepts.
  EXPECT_EQ(options->logout_refusal, 503u);
  // Links that were not given are left out of the announcement, not sent empty.
  EXPECT_EQ(relay_settings(*options).announcement,
            (nlohmann::json{{"type", "version_available"},
                            {"latest_version", "1.1.0"},
                            {"macos_download_link", "https://example.test/a.dmg"}}));
}

// One rejected argument list together with the exact error it must produce. name labels the case
// in output and in the generated test name.
struct BadCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string error;
};

// Lets gtest print only the case name when a case fails, rather than a byte dump of the struct.
void PrintTo(const BadCase& test_case, std::ostream* out) { *out << test_case.name; }

class BackendOptionsErrorTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BackendOptionsErrorTest, SaysWhatIsWrong) {
  // The environment key is empty, so no case depends on it.
  const auto options = parse_backend_options(GetParam().arguments, "");

  ASSERT_FALSE(options.has_value());
  EXPECT_EQ(options.error(), GetParam().error);
}

// The last argument turns each case's name into its test name, so names must be unique and use
// only letters, digits and underscores. Durations shown as accepted use ms or s, or are a bare 0;
// "5m" is refused. A zero access-token lifetime is refused even though zero is fine for the
// refresh grace. Both 204 and "5xx" produce the same status message.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackendOptionsErrorTest,
    ::testing::Values(
        BadCase{"unknown", {"--frobnicate"}, "unknown option '--frobnicate'"},
        BadCase{"missing_value", {"--port"}, "option '--port' needs a value"},
        BadCase{"port_too_big", {"--port", "65536"}, "--port: not a port: '65536'"},
        BadCase{"port_not_a_number", {"--port", "80x"}, "--port: not a port: '80x'"},
        BadCase{"minutes", {"--ping-interval", "5m"}, "--ping-interval: not a duration: '5m'"},
        BadCase{"negative", {"--control-timeout", "-1"}, "--control-timeout: not a duration: '-1'"},
        BadCase{"bare_unit", {"--refresh-grace", "ms"}, "--refresh-grace: not a duration: 'ms'"},
        BadCase{
            "version", {"--min-agent-version", "1.x"}, "--min-agent-version: not a version: '1.x'"},
        BadCase{"blocked_version",
                {"--blocked-agent-version", ""},
                "--blocked-agent-version: not a version: ''"},
        BadCase{"lifetime",
                {"--access-token-lifetime", "soon"},
                "--access-token-lifetime: not a duration: 'soon'"},
        BadCase{"zero_lifetime",
                {"--access-token-lifetime", "0ms"},
                "--access-token-lifetime: an access token must live longer than 0"},
        BadCase{"empty_state_file",
                {"--state-file", ""},
                "--state-file: the state file needs a path"},
        BadCase{"logout_refusal_not_an_error",
                {"--refuse-logout", "204"},
                "--refuse-logout: not an error status (400-599): '204'"},
        BadCase{"logout_refusal_not_a_number",
                {"--refuse-logout", "5xx"},
                "--refuse-logout: not an error status (400-599): '5xx'"},
        BadCase{"empty_password",
                {"--demo-password", ""},
                "--demo-password: the demo password must not be empty"}),
    [](const auto& test) { return std::string{test.param.name}; });

}  // namespace
}  // namespace vornix::dev_backend
