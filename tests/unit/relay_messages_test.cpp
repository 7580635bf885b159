/*
 * Tests for reading and writing relay messages. `route` sorts an incoming text into `Ping`,
 * `VersionAvailable`, `ForObs` or `Ignored`. The writers for pong, query responses, agent status
 * and log lines are checked byte for byte. `relay_request` is checked for the URL it builds from a
 * stored base and the headers it sends. The `forwarded` helper lets request cases compare the
 * `ObsRequest` directly.
 */
#include "relay_client/relay_messages.hpp"
#include "relay_client/relay_request.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace vornix {
namespace {

using nlohmann::json;
using namespace relay_messages;

// Unwraps the `ForObs` alternative. When `route` gives something else it records a failure and
// returns an empty `ObsRequest`, so the test reports a mismatch instead of throwing
// `std::bad_variant_access`.
ObsRequest forwarded(const std::string& text) {
  const auto routed = route(text);
  EXPECT_TRUE(std::holds_alternative<ForObs>(routed)) << text;
  return std::holds_alternative<ForObs>(routed) ? std::get<ForObs>(routed).request : ObsRequest{};
}

TEST(RelayMessages, AnswersPingsBeforeAnythingElse) {
  EXPECT_TRUE(std::holds_alternative<Ping>(route(R"({"type":"ping"})")));
  // A ping wins even when the message also carries a `requestType`, so the `type` check comes
  // before any request handling.
  EXPECT_TRUE(std::holds_alternative<Ping>(route(R"({"type":"ping","requestType":"GetVersion"})")));
  EXPECT_EQ(pong(), R"({"type":"pong"})");
}

TEST(RelayMessages, PassesVersionNewsOnWithEmptyLinksForMissingOnes) {
  // A link that is not a string is written as an empty string, and so is a missing link. The
  // payload's keys come out sorted, since nlohmann's default object is ordered.
  const auto routed = route(R"({"type":"version_available","latest_version":"2.0.0","windows_download_link":7})");
  ASSERT_TRUE(std::holds_alternative<VersionAvailable>(routed));
  EXPECT_EQ(version_available_payload(std::get<VersionAvailable>(routed)).dump(),
            R"({"latest_version":"2.0.0","macos_download_link":"","windows_download_link":""})");

  // Without a string `latest_version` the news is dropped; a numeric version such as 2 counts as
  // missing.
  EXPECT_TRUE(std::holds_alternative<Ignored>(route(R"({"type":"version_available"})")));
  EXPECT_TRUE(std::holds_alternative<Ignored>(route(R"({"type":"version_available","latest_version":2})")));
}

TEST(RelayMessages, ForwardsRequestsWhateverTheirTypeKeepingOnlyWellTypedParts) {
  const ObsRequest plain = forwarded(R"({"requestType":"GetVersion","correlationId":"c1"})");
  EXPECT_EQ(plain, (ObsRequest{"GetVersion", "c1", std::nullopt}));

  // The `type` value plays no part in forwarding. A numeric `correlationId` becomes `nullopt`,
  // while an object `requestData` is kept as it is.
  const ObsRequest with_data =
      forwarded(R"({"type":"whatever","requestType":"SetScene","correlationId":5,"requestData":{"sceneName":"A"}})");
  EXPECT_EQ(with_data, (ObsRequest{"SetScene", std::nullopt, json{{"sceneName", "A"}}}));

  // A `requestData` that is null, an array, a string or a number is dropped, but the request
  // itself is still forwarded.
  for (const char* data : {"null", "[]", "\"x\"", "3"}) {
    const ObsRequest dropped_data =
        forwarded(std::string{R"({"requestType":"SetScene","requestData":)"} + data + "}");
    EXPECT_FALSE(dropped_data.request_data) << data;
  }
}

TEST(RelayMessages, DropsWhatItDoesNotUnderstand) {
  // The inputs cover non-JSON text, a non-object top level (array and string), an object with
  // neither known field, an unknown type, and a `requestType` that is not a string.
  for (const char* text : {"not json", "[1]", "{}", R"({"type":"hello"})", R"({"requestType":7})", R"("ping")"}) {
    EXPECT_TRUE(std::holds_alternative<Ignored>(route(text))) << text;
  }
}

// requestData nested `levels` deep: {"a":{"a":...{}}}.
std::string nested_request(int levels) {
  // The loop wraps `levels - 1` times. For `levels` 3 it goes "{}" → {"a":{}} → {"a":{"a":{}}}, so
  // `requestData` holds exactly `levels` nested objects under the top one.
  std::string data = "{}";
  for (int i = 1; i < levels; ++i) data = R"({"a":)" + data + "}";
  return R"({"requestType":"X","requestData":)" + data + "}";
}

TEST(RelayMessages, DropsMessagesNestedDeeperThan128LevelsBelowTheTop) {
  // 128 nested levels still reach OBS, and one more drops the whole message.
  EXPECT_TRUE(std::holds_alternative<ForObs>(route(nested_request(128))));
  EXPECT_TRUE(std::holds_alternative<Ignored>(route(nested_request(129))));
}

TEST(RelayMessages, WritesAnswersAndStatusCompactWithSortedKeys) {
  // Output is compact with keys sorted, and a null `responseData` is written as `null` rather than
  // left out.
  EXPECT_EQ(query_response(ObsResponse{"c1", json{{"b", 1}, {"a", nullptr}}}),
            R"({"correlationId":"c1","responseData":{"a":null,"b":1},"type":"query_response"})");
  EXPECT_EQ(query_response(ObsResponse{"c2", nullptr}),
            R"({"correlationId":"c2","responseData":null,"type":"query_response"})");
  EXPECT_EQ(agent_status("connected"), R"({"status":"connected","type":"agent_status"})");
}

TEST(RelayMessages, ShowsTheRequestTypeAndCorrelationIdEscapedSoThatTheyCannotForgeLines) {
  // A correlation id shows as Some("…") in quotes, and a missing one shows as None.
  EXPECT_EQ(forwarding_line(ObsRequest{"GetVersion", "abc", std::nullopt}),
            R"([Relay] forwarding to OBS: GetVersion (correlationId=Some("abc")))");
  EXPECT_EQ(forwarding_line(ObsRequest{"GetVersion", std::nullopt, std::nullopt}),
            "[Relay] forwarding to OBS: GetVersion (correlationId=None)");
  EXPECT_EQ(forwarding_line(ObsRequest{"X", "a\"b\\c\nd\x01", std::nullopt}),
            R"([Relay] forwarding to OBS: X (correlationId=Some("a\"b\\c\nd\u{1}")))");
  EXPECT_EQ(forwarding_line(ObsRequest{"Get\nX\"\\\t\x7f", std::nullopt, std::nullopt}),
            R"([Relay] forwarding to OBS: Get\nX\"\\\t\u{7f} (correlationId=None))");

  EXPECT_EQ(dropped_request_line("GetStats"), "[Relay] OBS is not keeping up, request dropped: GetStats");
  // Escaping \r\n keeps a forged "[Relay] connected" on the same log line as the real prefix.
  EXPECT_EQ(dropped_request_line("Get\r\n[Relay] connected\"\\"),
            R"([Relay] OBS is not keeping up, request dropped: Get\r\n[Relay] connected\"\\)");
}

TEST(RelayRequest, BuildsTheRelayUrlFromTheStoredOneAsItStands) {
  // Any number of trailing slashes is stripped before the fixed path is appended, and the scheme
  // is kept as given, https included.
  EXPECT_EQ(relay_request("wss://api.example/", "t", "").url, "wss://api.example/user/obs-agent/relay");
  EXPECT_EQ(relay_request("ws://localhost:8080///", "t", "").url, "ws://localhost:8080/user/obs-agent/relay");
  EXPECT_EQ(relay_request("https://api.example", "t", "").url, "https://api.example/user/obs-agent/relay");
}

TEST(RelayRequest, SendsTheThreeHeadersAndLeavesOutValuesThatCannotTravel) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // Header order is fixed. An empty api key is left out, while an empty token is still sent as
  // "Bearer ".
  EXPECT_EQ(relay_request("wss://h", "token", "key").headers,
            (Headers{{"Authorization", "Bearer token"}, {"api-key", "key"}, {"x-agent-version", "1.0.2"}}));
  EXPECT_EQ(relay_request("wss://h", "", "").headers,
            (Headers{{"Authorization", "Bearer "}, {"x-agent-version", "1.0.2"}}));
  // A value holding a newline or DEL drops its whole header; the version header is always sent.
  EXPECT_EQ(relay_request("wss://h", "tok\nen", "k\x7f").headers, (Headers{{"x-agent-version", "1.0.2"}}));
}

}  // namespace
}  // namespace vornix
