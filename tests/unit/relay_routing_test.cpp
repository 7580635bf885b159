/*
 * Table-driven test of `relay_routing::route`, which decides from the message text, the permission
 * level and whether the OBS queue is stuck. The result is one of `AnswerPing`, `AnnounceVersion`,
 * `Forward`, `Refuse` or `Ignore`. `RouteText` flattens each alternative into one line, so every
 * case's expected string states the log line, the answer sent back and the wait flag at once.
 */
#include "relay_client/relay_routing.hpp"
#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornix {
namespace {

using namespace relay_routing;

// A route as one line of text, so that a case states everything the link will do.
struct RouteText {
  // The pong text is shown as it would be sent.
  std::string operator()(const AnswerPing& ping) const { return "pong " + ping.pong; }
  // The announcement line is followed by the payload as compact JSON.
  std::string operator()(const AnnounceVersion& news) const { return "announce " + news.line + " " + news.payload.dump(); }
  std::string operator()(const Forward& forward) const {
    // The suffix appears only when the request is forwarded without waiting for queue room.
    return "forward " + forward.line + (forward.wait_for_room ? "" : " (no wait for room)");
  }
  std::string operator()(const Refuse& refusal) const {
    // A refusal that sends nothing back shows "none".
    return "refuse " + refusal.line + " answer " + refusal.answer.value_or("none");
  }
  std::string operator()(const Ignore&) const { return "ignore"; }
};

// One routing case: the gtest name, the incoming text, the level, whether OBS is stuck, and the
// expected `RouteText` line.
struct RoutingCase {
  const char* name;
  std::string message;
  PermissionLevel level;
  bool obs_stuck;
  std::string route;
};

class RelayRoutingTest : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(RelayRoutingTest, DecidesFromTheMessageTheLevelAndTheObsQueueAlone) {
  const auto& test_case = GetParam();
  // `std::visit` dispatches on whichever alternative `route` returned.
  EXPECT_EQ(std::visit(RouteText{}, route(test_case.message, test_case.level, test_case.obs_stuck)), test_case.route);
}

using enum PermissionLevel;
const std::string get_version = R"({"type":"obs_request","requestType":"GetVersion","correlationId":"c1"})";
const std::string start_stream = R"({"requestType":"StartStream","correlationId":"c2"})";
const std::string stream_key = R"({"requestType":"GetStreamServiceSettings","correlationId":"c3"})";
// Carries an escaped newline and has no correlation id, to check both escaping and the unanswered
// refusal.
const std::string unknown_type = R"({"requestType":"Teleport\n2030"})";

INSTANTIATE_TEST_SUITE_P(
    Messages, RelayRoutingTest,
    ::testing::Values(
        RoutingCase{"ping_at_the_narrowest_level", R"({"type":"ping"})", watch_only, true, R"(pong {"type":"pong"})"},
        RoutingCase{"version_news", R"({"type":"version_available","latest_version":"2.0\u001b"})", watch_only, false,
                    R"(announce [Relay] newer version available: 2.0\u{1b} )"
                    R"({"latest_version":"2.0\u001b","macos_download_link":"","windows_download_link":""})"},
        RoutingCase{"read_at_watch_only", get_version, watch_only, false,
                    R"(forward [Relay] forwarding to OBS: GetVersion (correlationId=Some("c1")))"},
        RoutingCase{"read_while_obs_is_stuck", get_version, watch_only, true,
                    R"(forward [Relay] forwarding to OBS: GetVersion (correlationId=Some("c1")) (no wait for room))"},
        RoutingCase{"stream_start_at_watch_only", start_stream, watch_only, false,
                    R"(refuse [Relay] refused at the permission level watch_only, not sent to OBS: )"
                    R"(StartStream (correlationId=Some("c2")) answer )"
                    R"({"correlationId":"c2","responseData":null,"type":"query_response"})"},
        RoutingCase{"stream_start_at_stream_control", start_stream, stream_control, false,
                    R"(forward [Relay] forwarding to OBS: StartStream (correlationId=Some("c2")))"},
        RoutingCase{"stream_key_at_stream_control", stream_key, stream_control, true,
                    R"(refuse [Relay] refused at the permission level stream_control, not sent to OBS: )"
                    R"(GetStreamServiceSettings (correlationId=Some("c3")) answer )"
                    R"({"correlationId":"c3","responseData":null,"type":"query_response"})"},
        RoutingCase{"unknown_type_without_correlation_id_at_stream_control", unknown_type, stream_control, false,
                    R"(refuse [Relay] refused at the permission level stream_control, not sent to OBS: )"
                    R"(Teleport\n2030 (correlationId=None) answer none)"},
        RoutingCase{"unknown_type_at_full_control", unknown_type, full_control, false,
                    R"(forward [Relay] forwarding to OBS: Teleport\n2030 (correlationId=None))"},
        RoutingCase{"not_json", "{", full_control, false, "ignore"},
        RoutingCase{"nothing_the_agent_handles", R"({"type":"hello"})", full_control, false, "ignore"}),
    [](const auto& test) { return std::string{test.param.name}; });

}  // namespace
}  // namespace vornix
