// The relay link against scripted in-process servers: refusals, close codes, retries, the
// commands in every state, the opening request, the message routing, and the bounds that keep a
// stuck OBS link, a backend that stops reading or an oversized message from holding the link.

#include "relay_client/relay_client.hpp"

#include "link/write_deadline.hpp"
#include "integration/relay_link_harness.hpp"
#include "relay_client/relay_endpoint.hpp"
#include "support/case_names.hpp"
#include "support/fake_websocket_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeWebSocketPeer;
using testing::FakeWebSocketServer;
using testing::relay_down;
using testing::relay_up;
using testing::status_disconnected;
using testing::UpgradeRequest;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
namespace asio = boost::asio;

// Replies are compared as exact strings, so these constants fix the byte form as well as the
// content. The agent's own messages carry their keys in sorted order, which is why "status" comes
// before "type" in status_connected.
const std::string ping = R"({"type":"ping"})";
const std::string pong = R"({"type":"pong"})";
// The timeline entry for a refused upgrade: an event name followed by its JSON payload with the
// HTTP code and a reason.
const std::string unauthorized = R"(relay-error {"code":403,"reason":"unauthorized"})";
const std::string status_connected = R"({"status":"connected","type":"agent_status"})";

// Keeps the connection open until the agent closes or drops it.
asio::awaitable<void> hold(FakeWebSocketPeer& peer) { co_await peer.wait_for_close(); }

// Reads the text messages of a connection until `count` have come or it ends.
asio::awaitable<void> collect(FakeWebSocketPeer& peer, std::vector<std::string>& into, std::size_t count) {
  // Stops at `count` messages, or earlier when receive_text yields nothing because the connection
  // ended. Callers therefore check sizes rather than assume every message came.
  while (into.size() < count) {
    auto text = co_await peer.receive_text();
    if (!text) co_return;
    into.push_back(*text);
  }
}

// Ignores the request and answers every upgrade with `status`. A decision that returns nullopt, as
// used further down, lets the upgrade through.
FakeWebSocketServer::UpgradeDecision refuse_with(unsigned status) {
  return [status](const UpgradeRequest&) { return std::optional<unsigned>{status}; };
}

// Builds the command expected in forwarded(). Comparisons need type, correlation id and data all
// equal, so a member the agent discards must be nullopt here.
ObsCommand forwarded_request(std::string type, std::optional<std::string> correlation_id,
                             std::optional<json> data) {
  return obs_command::Request{ObsRequest{std::move(type), std::move(correlation_id), std::move(data)}};
}

// `levels` arrays, one inside the other.
std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Builds the parsed counterpart of nested_arrays by wrapping one empty array levels - 1 more
// times. For example, levels 3 gives [[[]]], the same value as the text "[[[]]]".
json nested_arrays_value(std::size_t levels) {
  json value = json::array();
  for (std::size_t level = 1; level < levels; ++level) value = json::array({std::move(value)});
  return value;
}

// The fixture's members used below (io, timeline, timings, connect_to, run_until and the OBS
// channels) come from RelayLinkHarness.
class RelayClientTest : public testing::RelayLinkHarness {};

TEST_F(RelayClientTest, DoesNothingUntilAConnectAndThenOpensWithTheObsStateHeardWhileIdle) {
  std::vector<std::string> received;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await collect(peer, received, 1);
    co_await hold(peer);
  }};
  start_client();
  // OBS state and a Disconnect given before any Connect. For 300ms neither may log anything or
  // reach the server, yet the state must be remembered for the first connection.
  obs_state(true);
  command(relay_command::Disconnect{});
  run_for(300ms);
  EXPECT_TRUE(timeline.entries().empty());
  EXPECT_TRUE(server.requests().empty());

  connect_to(ws_url(server.port()));

  ASSERT_TRUE(run_until([&] { return received.size() == 1; }));
  // The state given while idle was connected, so the opening message is status_connected rather
  // than the disconnected status other cases see.
  EXPECT_EQ(received[0], status_connected) << "the backend hears the OBS state before anything else";
  EXPECT_EQ(timeline.entries(), connection_opened(ws_url(server.port())));
}

// The rest of the agent hears every refusal; the log hears it once per outage.
TEST_F(RelayClientTest, AnUpgradeRefusedWith403IsToldOnEveryAttemptWrittenOnceAndRetried) {
  // Short backoffs let several refused attempts happen well within the test's wait.
  timings.first_backoff = 10ms;
  timings.longest_backoff = 40ms;
  FakeWebSocketServer server{io.get_executor(), hold, refuse_with(403)};
  start_client();
  connect_to(ws_url(server.port()));

  // Waits for the fifth refusal event, then stops the retries so the timeline no longer grows
  // while it is compared.
  ASSERT_TRUE(run_until_entry(unauthorized, 5));
  command(relay_command::Disconnect{});
  run_for(50ms);

  // The first attempt gives three entries: connecting, the rejection line and the event. Each
  // later attempt adds only connecting and the event, so the loop grows the expected list 3, 5, 7,
  // 9 until it matches the timeline's length.
  const std::string connecting = "out: [Relay] connecting to " + ws_url(server.port()) + "/user/obs-agent/relay";
  std::vector<std::string> expected{connecting, "err: [Relay] connect rejected: 403 Forbidden", unauthorized};
  while (expected.size() < timeline.entries().size()) expected.insert(expected.end(), {connecting, unauthorized});
  EXPECT_EQ(timeline.entries(), expected);
  // Refused upgrades never count as a connection, so neither relay event appears.
  EXPECT_EQ(timeline.count(relay_down) + timeline.count(relay_up), 0u) << "no connection ever opened";
}

TEST_F(RelayClientTest, AConnectionOpensAfterRefusalsAndANormalCloseIsRetriedWithoutError) {
  timings.first_backoff = 10ms;
  timings.longest_backoff = 300ms;
  int upgrades = 0;
  int connections = 0;
  FakeWebSocketServer server{
      io.get_executor(),
      [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
        if (++connections == 1) {
          co_await peer.close(1000);
        } else {
          co_await hold(peer);
        }
      },
      [&](const UpgradeRequest&) { return ++upgrades <= 3 ? std::optional<unsigned>{403} : std::nullopt; }};
  start_client();
  connect_to(ws_url(server.port()));

  // Waits for the second opened connection: the first one, made after three refusals, is closed
  // with 1000 and must be retried.
  ASSERT_TRUE(run_until_entry(relay_up, 2));

  const auto opened = connection_opened(ws_url(server.port()));
  std::vector<std::string> after_refusals = opened;
  after_refusals.insert(after_refusals.end(), {"out: [Relay] disconnected", relay_down});
  after_refusals.insert(after_refusals.end(), opened.begin(), opened.end());
  // Skips the 7 refusal entries: 3 for the first refusal and 2 each for the next two. What follows
  // must be an opening, the disconnect pair and a second opening, with no error line for the 1000
  // close.
  EXPECT_EQ(timeline.entries_from(7), after_refusals);
  EXPECT_EQ(timeline.count(unauthorized), 3u) << "the normal close is no error";
}

// One server close case. `line` is the expected error text without its "err: " prefix, and
// `relay_error` is the event's JSON payload; both are nullopt when the close must be retried
// silently.
struct ServerClose {
  const char* name;
  std::uint16_t code;  // 0: a close frame without a code
  std::optional<std::string> line;
  std::optional<std::string> relay_error;  // and the link then stays idle
  bool holds_tcp_open = false;  // the server never hangs up after its close frame
};

class RelayClientCloseTest : public RelayClientTest, public ::testing::WithParamInterface<ServerClose> {};

// Only the first connection closes with the case's code. Later connections hold, so a retry can be
// seen as a second relay_up.
TEST_P(RelayClientCloseTest, ReportsTheCloseAndRetriesOnlyWhenItIsNoRefusal) {
  int connections = 0;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    if (++connections > 1) {
      co_await hold(peer);
    } else if (GetParam().holds_tcp_open) {
      co_await peer.close_and_hold(GetParam().code);
    } else {
      co_await peer.close(GetParam().code);
    }
  }};
  const std::string url = ws_url(server.port());
  start_client();
  connect_to(url);

  std::vector<std::string> expected = connection_opened(url);
  // A refusing close logs its line and event, then disconnects. Four of the longest backoffs must
  // pass with still one upgrade request, proving no retry.
  if (GetParam().relay_error) {
    expected.insert(expected.end(), {"err: " + *GetParam().line, "relay-error " + *GetParam().relay_error,
                                     "out: [Relay] disconnected", relay_down});
    ASSERT_TRUE(run_until_entry(relay_down));
    run_for(4 * timings.longest_backoff);
    EXPECT_EQ(timeline.entries(), expected);
    EXPECT_EQ(server.requests().size(), 1u) << "no retry after a refusal";

    connect_to(url);
    EXPECT_TRUE(run_until_entry(relay_up, 2)) << "a new Connect leaves the idle state";
  } else {
    // Any other close is retried with no error line: disconnect, relay_down, then a fresh opening.
    expected.insert(expected.end(), {"out: [Relay] disconnected", relay_down});
    const auto opened = connection_opened(url);
    expected.insert(expected.end(), opened.begin(), opened.end());
    ASSERT_TRUE(run_until_entry(relay_up, 2));
    EXPECT_EQ(timeline.entries(), expected);
  }
}

// Each case name becomes the test's suffix. In the held-open cases the server never hangs up after
// its close frame, yet the same timeline is expected, so the close frame alone has to end the
// connection.
INSTANTIATE_TEST_SUITE_P(
    Codes, RelayClientCloseTest,
    ::testing::Values(
        ServerClose{"version_too_old", 4000, "[Relay] closed: version too old (4000)",
                    R"({"code":4000,"reason":"version_too_old"})"},
        ServerClose{"version_blocked", 4001, "[Relay] closed: version blocked (4001)",
                    R"({"code":4001,"reason":"version_blocked"})"},
        ServerClose{"auth_failed", 1008, "[Relay] closed: auth failed (1008)",
                    R"({"code":1008,"reason":"auth_failed"})"},
        ServerClose{"normal", 1000, std::nullopt, std::nullopt},
        ServerClose{"going_away", 1001, std::nullopt, std::nullopt},
        ServerClose{"another_private_code", 4002, std::nullopt, std::nullopt},
        ServerClose{"without_code", 0, std::nullopt, std::nullopt},
        ServerClose{"auth_failed_and_tcp_held_open", 1008, "[Relay] closed: auth failed (1008)",
                    R"({"code":1008,"reason":"auth_failed"})", true},
        ServerClose{"going_away_and_tcp_held_open", 1001, std::nullopt, std::nullopt, true}),
    [](const auto& test) { return std::string{test.param.name}; });

TEST_F(RelayClientTest, AConnectionDroppedWithoutACloseIsAReadErrorAndIsRetried) {
  int connections = 0;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    if (++connections == 1) {
      // Cuts the TCP connection with no close frame, so the agent sees a read failure rather than
      // a close.
      peer.drop();
    } else {
      co_await hold(peer);
    }
  }};
  const std::string url = ws_url(server.port());
  start_client();
  connect_to(url);

  ASSERT_TRUE(run_until_entry(relay_up, 2));
  const auto entries = timeline.entries();
  // connection_opened gives 3 entries, so 9 is: opening, error, disconnected, relay_down, second
  // opening. The error text comes from the socket layer and is checked only by its prefix.
  ASSERT_EQ(entries.size(), 9u) << ::testing::PrintToString(entries);
  EXPECT_THAT(entries[3], StartsWith("err: [Relay] error: "));
  EXPECT_EQ(entries[4], "out: [Relay] disconnected");
  EXPECT_EQ(entries[5], relay_down);
}

TEST_F(RelayClientTest, ADisconnectWhileConnectedClosesAndStaysIdle) {
  std::optional<bool> close_frame;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    // Records whether the agent ended the connection with a close frame; it stays empty until the
    // connection ends.
    close_frame = co_await peer.wait_for_close();
  }};
  const std::string url = ws_url(server.port());
  start_client();
  connect_to(url);
  ASSERT_TRUE(run_until_entry(relay_up));

  command(relay_command::Disconnect{});

  ASSERT_TRUE(run_until([&] { return close_frame.has_value(); }));
  EXPECT_TRUE(*close_frame);
  // Four of the longest backoffs with no second upgrade request show that a Disconnect leaves the
  // link idle.
  run_for(4 * timings.longest_backoff);
  std::vector<std::string> expected = connection_opened(url);
  expected.insert(expected.end(), {"out: [Relay] disconnected", relay_down});
  EXPECT_EQ(timeline.entries(), expected);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(RelayClientTest, AnAttemptThatGetsNoAnswerFailsAtTheTimeLimitAndIsRetried) {
  // The acceptor is never read from, but the kernel still completes TCP handshakes into its
  // backlog. The connection is therefore made and only the upgrade goes unanswered until
  // attempt_limit.
  timings.attempt_limit = 300ms;
  // Listening, so the connection is made, but nothing ever answers the upgrade.
  asio::ip::tcp::acceptor silent{io, {asio::ip::address_v4::loopback(), 0}};
  const std::string url = ws_url(silent.local_endpoint().port());
  start_client();
  connect_to(url);

  // Three entries are enough: the attempt, its failure and the retry's connecting line.
  ASSERT_TRUE(run_until([&] { return timeline.entries().size() >= 3; }));
  const auto entries = timeline.entries();
  EXPECT_EQ(entries[0], "out: [Relay] connecting to " + url + "/user/obs-agent/relay");
  EXPECT_THAT(entries[1], StartsWith("err: [Relay] connect failed: "));
  EXPECT_THAT(entries[1], Not(HasSubstr("HTTP"))) << "no answer, so no HTTP status";
  EXPECT_EQ(entries[2], entries[0]);
}

TEST_F(RelayClientTest, AConnectWhileConnectedClosesAndReconnectsWithTheNewToken) {
  std::vector<bool> close_frames;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    close_frames.push_back(co_await peer.wait_for_close());
  }};
  const std::string url = ws_url(server.port());
  start_client();
  connect_to(url, "first-token");
  ASSERT_TRUE(run_until_entry(relay_up));

  // A Connect while connected must close the old connection and open a new one carrying the new
  // token.
  connect_to(url, "second-token");

  ASSERT_TRUE(run_until_entry(relay_up, 2));
  // The old connection's handler records its close only once the agent has ended it.
  ASSERT_TRUE(run_until([&] { return !close_frames.empty(); }));
  EXPECT_TRUE(close_frames[0]) << "the agent closed the old connection with a close frame";
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer first-token");
  EXPECT_EQ(requests[1].headers.at("authorization"), "Bearer second-token");
  std::vector<std::string> expected = connection_opened(url);
  expected.insert(expected.end(), {"out: [Relay] disconnected", relay_down});
  const auto reopened = connection_opened(url);
  expected.insert(expected.end(), reopened.begin(), reopened.end());
  EXPECT_EQ(timeline.entries(), expected);
}

TEST_F(RelayClientTest, AConnectCutsTheWaitShortAndEveryConnectionOpensWithTheLatestObsState) {
  timings.first_backoff = 60s;  // only a Connect can end this wait within the test
  std::array<std::vector<std::string>, 2> received;  // per connection
  std::size_t connections = 0;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    // Connection counts 0 and 1 map to received[0] and received[1], and any later connection also
    // writes into received[1]. `connections` is incremented here, so the first connection sees 1
    // in the check below and closes with 1000.
    auto& first_messages = received.at(std::min(connections++, received.size() - 1));
    co_await collect(peer, first_messages, 1);
    if (connections == 1) {
      co_await peer.close(1000);
    } else {
      co_await hold(peer);
    }
  }};
  const std::string url = ws_url(server.port());
  start_client();
  obs_state(true);
  connect_to(url, "first-token");
  ASSERT_TRUE(run_until_entry(relay_down));

  // Changed during the 60s backoff; the next connection must open with this state, not with the
  // one the first connection heard.
  obs_state(false);
  connect_to(url, "second-token");

  ASSERT_TRUE(run_until([&] { return received[1].size() == 1; }));
  EXPECT_EQ(received[0], std::vector<std::string>{status_connected});
  EXPECT_EQ(received[1], std::vector<std::string>{status_disconnected}) << "the state heard during the wait";
  EXPECT_EQ(server.requests().at(1).headers.at("authorization"), "Bearer second-token");
  // Exactly two requests: the backoff never ran out, so only the Connect led to the second
  // attempt.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(RelayClientTest, ADisconnectDuringTheWaitCancelsTheRetry) {
  // The Disconnect is queued while the first attempt is still being refused, so it is waiting
  // when the backoff begins.
  FakeWebSocketServer server{io.get_executor(), hold, [&](const UpgradeRequest&) {
                               // Runs while the first attempt is being refused, so the Disconnect
                               // is already waiting when the backoff starts.
                               command(relay_command::Disconnect{});
                               return std::optional<unsigned>{403};
                             }};
  start_client();
  connect_to(ws_url(server.port()));
  ASSERT_TRUE(run_until_entry(unauthorized));

  // Six of the longest backoffs pass with one request and only the first attempt's three entries:
  // connecting, rejection and event.
  run_for(6 * timings.longest_backoff);

  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(timeline.entries().size(), 3u) << ::testing::PrintToString(timeline.entries());
}

// Expected header values for one case; nullopt means the header must be absent from the upgrade
// request.
struct OpeningRequest {
  const char* name;
  std::string token;
  std::string api_key;
  std::optional<std::string> authorization;  // nothing: no such header
  std::optional<std::string> api_key_header;
};

class RelayClientOpeningRequestTest : public RelayClientTest,
                                      public ::testing::WithParamInterface<OpeningRequest> {};

TEST_P(RelayClientOpeningRequestTest, CarriesTheHeadersThatCanTravel) {
  FakeWebSocketServer server{io.get_executor(), hold};
  start_client();
  // Trailing slashes of the stored URL do not reach the path.
  connect_to(ws_url(server.port()) + "//", GetParam().token, GetParam().api_key);
  ASSERT_TRUE(run_until_entry(relay_up));

  const auto request = server.requests().at(0);
  EXPECT_EQ(request.target, "/user/obs-agent/relay");
  const auto header = [&](const std::string& name) -> std::optional<std::string> {
    const auto found = request.headers.find(name);
    if (found == request.headers.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(header("authorization"), GetParam().authorization);
  EXPECT_EQ(header("api-key"), GetParam().api_key_header);
  // The version header is fixed, no user-agent is sent, and x-injected must never appear as a
  // header of its own.
  EXPECT_EQ(header("x-agent-version"), "1.0.2");
  EXPECT_EQ(header("user-agent"), std::nullopt);
  EXPECT_EQ(header("x-injected"), std::nullopt);
  EXPECT_EQ(timeline.entries().at(0),
            "out: [Relay] connecting to " + ws_url(server.port()) + "/user/obs-agent/relay");
}

// With an empty key no api-key header is sent. A line break in the token drops the authorization
// header but keeps the key. A line break in the key drops only the api-key header.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelayClientOpeningRequestTest,
    ::testing::Values(
        OpeningRequest{"token_without_key", "T-1", "", "Bearer T-1", std::nullopt},
        OpeningRequest{"token_and_key", "T-1", "K-1", "Bearer T-1", "K-1"},
        // The header is sent as "Bearer " and read back without its trailing space.
        OpeningRequest{"empty_token", "", "K-1", "Bearer", "K-1"},
        OpeningRequest{"token_with_line_break", "T-1\r\nX-Injected: 1", "K-1", std::nullopt, "K-1"},
        OpeningRequest{"key_with_line_break", "T-1", "K-1\nX-Injected: 1", "Bearer T-1", std::nullopt}),
    [](const auto& test) { return std::string{test.param.name}; });

// One routing case: the backend's frames in order, the agent's expected answers, the commands the
// OBS link must receive and the timeline entries expected after the opening.
struct Routing {
  const char* name;
  std::vector<std::string> frames;   // from the backend; "binary:" marks a binary frame
  std::vector<std::string> replies;  // what the agent must answer, in order, after its status
  std::vector<ObsCommand> forwarded;
  std::vector<std::string> entries;  // lines and events after the connection opened
};

class RelayClientRoutingTest : public RelayClientTest, public ::testing::WithParamInterface<Routing> {};

TEST_P(RelayClientRoutingTest, RoutesEachMessageAndKeepsTheConnection) {
  std::vector<std::string> received;
  bool read_all = false;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    for (const auto& frame : GetParam().frames) {
      if (frame.starts_with("binary:")) {
        // Strips the seven-character "binary:" marker and sends the rest as a binary frame.
        co_await peer.send_binary(frame.substr(7));
      } else {
        co_await peer.send_text(frame);
      }
    }
    // Its pong comes after whatever the frames above caused, and shows the link still reads.
    co_await peer.send_text(ping);
    // Collects the opening status, the case's replies and the final pong. If a frame ended the
    // connection the collection stops short, and the comparison below fails.
    co_await collect(peer, received, GetParam().replies.size() + 2);
    read_all = true;
    co_await hold(peer);
  }};
  const std::string url = ws_url(server.port());
  start_client();
  connect_to(url);

  ASSERT_TRUE(run_until([&] { return read_all; }));
  // No OBS state is given in these cases, so every connection opens with the disconnected status.
  std::vector<std::string> replies{status_disconnected};
  replies.insert(replies.end(), GetParam().replies.begin(), GetParam().replies.end());
  replies.push_back(pong);
  EXPECT_EQ(received, replies);
  EXPECT_EQ(forwarded(), GetParam().forwarded);
  std::vector<std::string> entries = connection_opened(url);
  entries.insert(entries.end(), GetParam().entries.begin(), GetParam().entries.end());
  EXPECT_EQ(timeline.entries(), entries);
}

// The cases cover the following: a ping answered with a pong even when it carries a request type;
// a version announcement whose links default to "" when missing or not text; a line break kept
// escaped in the log line; nothing logged without a text version; requests forwarded with any type
// field, where a non-text correlationId or non-object requestData is dropped; 100 nesting levels
// kept, 100000 refused without reply or line, though the pong shows the link still reads; and
// frames of every unhandled shape ignored.
INSTANTIATE_TEST_SUITE_P(
    Messages, RelayClientRoutingTest,
    ::testing::Values(
        Routing{"ping", {ping}, {pong}, {}, {}},
        Routing{"ping_with_request_type",
                {R"({"type":"ping","requestType":"GetVersion","correlationId":"c-1"})"},
                {pong},
                {},
                {}},
        Routing{"version_announcement_without_links",
                {R"({"type":"version_available","latest_version":"1.3.0"})"},
                {},
                {},
                {"out: [Relay] newer version available: 1.3.0",
                 R"(version-available {"latest_version":"1.3.0","macos_download_link":"","windows_download_link":""})"}},
        Routing{"version_announcement_with_links",
                {R"({"type":"version_available","latest_version":"1.3.0","macos_download_link":"https://example.test/a.dmg","windows_download_link":7})"},
                {},
                {},
                {"out: [Relay] newer version available: 1.3.0",
                 R"(version-available {"latest_version":"1.3.0","macos_download_link":"https://example.test/a.dmg","windows_download_link":""})"}},
        // A line break in the version must not start a line of its own.
        Routing{"version_announcement_forging_a_line",
                {R"({"type":"version_available","latest_version":"1.3.0\n[Relay] disconnected"})"},
                {},
                {},
                {R"(out: [Relay] newer version available: 1.3.0\n[Relay] disconnected)",
                 R"(version-available {"latest_version":"1.3.0\n[Relay] disconnected","macos_download_link":"","windows_download_link":""})"}},
        Routing{"version_announcement_without_a_text_version",
                {R"({"type":"version_available"})", R"({"type":"version_available","latest_version":13})"},
                {},
                {},
                {}},
        Routing{"request_with_correlation_id",
                {R"({"requestType":"GetVersion","correlationId":"c-1"})"},
                {},
                {forwarded_request("GetVersion", "c-1", std::nullopt)},
                {R"(out: [Relay] forwarding to OBS: GetVersion (correlationId=Some("c-1")))"}},
        Routing{"request_without_correlation_id",
                {R"({"requestType":"GetStats"})"},
                {},
                {forwarded_request("GetStats", std::nullopt, std::nullopt)},
                {"out: [Relay] forwarding to OBS: GetStats (correlationId=None)"}},
        Routing{"request_of_any_type_with_data",
                {R"({"type":"obs_request","requestType":"SetCurrentProgramScene","correlationId":"c-2","requestData":{"sceneName":"Live"}})"},
                {},
                {forwarded_request("SetCurrentProgramScene", "c-2", json{{"sceneName", "Live"}})},
                {R"(out: [Relay] forwarding to OBS: SetCurrentProgramScene (correlationId=Some("c-2")))"}},
        Routing{"request_with_members_of_other_types",
                {R"({"type":"obs_request","requestType":"GetSceneList","correlationId":12,"requestData":"Live"})",
                 R"({"requestType":"GetSceneList","correlationId":"c-3","requestData":[1]})"},
                {},
                {forwarded_request("GetSceneList", std::nullopt, std::nullopt),
                 forwarded_request("GetSceneList", "c-3", std::nullopt)},
                {"out: [Relay] forwarding to OBS: GetSceneList (correlationId=None)",
                 R"(out: [Relay] forwarding to OBS: GetSceneList (correlationId=Some("c-3")))"}},
        Routing{"request_with_deeply_nested_data",
                {R"({"requestType":"SetInputSettings","correlationId":"c-4","requestData":{"a":)" +
                 nested_arrays(100) + "}}"},
                {},
                {forwarded_request("SetInputSettings", "c-4", json{{"a", nested_arrays_value(100)}})},
                {R"(out: [Relay] forwarding to OBS: SetInputSettings (correlationId=Some("c-4")))"}},
        // Nesting beyond any real request, which copying or writing the message would follow
        // down the stack.
        Routing{"request_nested_beyond_reason",
                {R"({"requestType":"SetInputSettings","correlationId":"c-5","requestData":{"a":)" +
                 nested_arrays(100'000) + "}}"},
                {},
                {},
                {}},
        Routing{"what_nobody_handles",
                {"not json", "[1,2]", "{}", R"({"type":"pong"})", R"({"requestType":5})", R"({"type":7})",
                 "binary:{\"type\":\"ping\"}"},
                {},
                {},
                {}}),
    [](const auto& test) { return std::string{test.param.name}; });

TEST_F(RelayClientTest, AnAnswerHandedOverDirectlyNeverOvertakesTheOnesWaitingInTheQueue) {
  std::vector<std::string> received;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await collect(peer, received, 4);
    co_await hold(peer);
  }};
  start_client();
  ObsResponse early{"early", nullptr};
  // No connection exists yet, so send_now refuses, and this answer must never reach the server:
  // only four messages are expected.
  EXPECT_FALSE(client->send_now(early)) << "no connection yet";
  connect_to(ws_url(server.port()));
  ASSERT_TRUE(run_until([&] { return received.size() == 1; }));

  ASSERT_TRUE(obs_responses.sender.try_send(ObsResponse{"queued", nullptr}));
  ObsResponse behind{"behind", nullptr};
  // Refused because an answer is still waiting in the queue. Sending it now would overtake that
  // answer, so it is queued behind it instead.
  EXPECT_FALSE(client->send_now(behind));
  ASSERT_TRUE(obs_responses.sender.try_send(std::move(behind)));
  // Once both queued answers have arrived the queue is empty, so send_now now succeeds and its
  // answer arrives last.
  ASSERT_TRUE(run_until([&] { return received.size() == 3; }));
  ObsResponse direct{"direct", nullptr};
  EXPECT_TRUE(client->send_now(direct));
  ASSERT_TRUE(run_until([&] { return received.size() == 4; }));

  // The answer format with sorted keys. responseData is null here because each answer carries
  // nullptr.
  const auto answer = [](const char* id) {
    return R"({"correlationId":")" + std::string{id} + R"(","responseData":null,"type":"query_response"})";
  };
  EXPECT_THAT(received, ElementsAre(status_disconnected, answer("queued"), answer("behind"), answer("direct")));
}

TEST_F(RelayClientTest, SendsTheObsLinksAnswersAndStatusAsCompactSortedMessages) {
  std::vector<std::string> received;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await collect(peer, received, 5);
    co_await hold(peer);
  }};
  start_client();
  connect_to(ws_url(server.port()));
  ASSERT_TRUE(run_until([&] { return received.size() == 1; }));

  // One at a time: answers and commands are separate sources, served in no fixed order.
  obs_answer(ObsResponse{"c-1", json{{"z", 1}, {"a", {true, nullptr}}, {"m", {{"y", "é"}, {"b", 2.5}}}}});
  // Nested keys are sorted at every level (a, m with b before y, then z), and the non-ASCII
  // character stays as UTF-8 rather than an escape.
  ASSERT_TRUE(run_until([&] { return received.size() == 2; }));
  obs_state(true);
  ASSERT_TRUE(run_until([&] { return received.size() == 3; }));
  // An identifier from the backend, which must not start a line of its own.
  obs_answer(ObsResponse{"c-2\r\n[Relay] disconnected", nullptr});
  ASSERT_TRUE(run_until([&] { return received.size() == 4; }));
  obs_state(false);
  ASSERT_TRUE(run_until([&] { return received.size() == 5; }));

  EXPECT_THAT(received,
              ElementsAre(status_disconnected,
                          R"({"correlationId":"c-1","responseData":{"a":[true,null],"m":{"b":2.5,"y":"é"},"z":1},"type":"query_response"})",
                          R"({"status":"connected","type":"agent_status"})",
                          R"({"correlationId":"c-2\r\n[Relay] disconnected","responseData":null,"type":"query_response"})",
                          R"({"status":"disconnected","type":"agent_status"})"));
  // Skips the three opening entries. Status messages log nothing, and the identifier's line break
  // appears in the log as escaped text, not as a real break.
  EXPECT_THAT(timeline.entries_from(3), ElementsAre("out: [Relay] sending OBS response for correlationId=c-1",
                                                    R"(out: [Relay] sending OBS response for correlationId=c-2\r\n[Relay] disconnected)"));
}

TEST_F(RelayClientTest, TheActivityLogKeepsAShortCutOfARequestTypeItDoesNotKnow) {
  // A one-million-character request type that the activity log does not know.
  const std::string long_type(1'000'000, 'x');
  const std::string message = R"({"requestType":")" + long_type + R"("})";
  bool sent = false;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await peer.send_text(message);
    sent = true;
    co_await hold(peer);
  }};
  start_client();
  connect_to(ws_url(server.port()));

  ASSERT_TRUE(run_until([&] { return sent && !activity.entries().empty(); }));
  const auto entries = activity.entries();
  ASSERT_EQ(entries.size(), 1u);
  // The log keeps the first 64 characters followed by an ellipsis character, while bytes_in still
  // counts the whole message.
  EXPECT_EQ(entries[0].request_type, std::string(64, 'x') + "\u2026");
  EXPECT_EQ(entries[0].bytes_in, message.size());
}

TEST_F(RelayClientTest, ARequestBeyondThePermissionLevelNeverReachesObsAndIsAnsweredAsAFailure) {
  // At stream_control, the screenshot and hotkey requests exceed the level and the scene change
  // does not.
  ASSERT_TRUE(permission.change(PermissionLevel::stream_control));
  std::vector<std::string> received;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await peer.send_text(R"({"requestType":"SaveSourceScreenshot","correlationId":"c-1","requestData":{"imageFilePath":"/home/user/.bashrc"}})");
    co_await peer.send_text(R"({"requestType":"TriggerHotkeyByName"})");
    co_await peer.send_text(R"({"requestType":"SetCurrentProgramScene","correlationId":"c-2","requestData":{"sceneName":"Live"}})");
    co_await peer.send_text(ping);
    co_await collect(peer, received, 3);
    co_await hold(peer);
  }};
  const std::string url = ws_url(server.port());
  start_client();
  connect_to(url);

  ASSERT_TRUE(run_until([&] { return received.size() == 3; }));
  // Only the refused request with a correlationId gets a null answer. The hotkey request has no
  // id, so it gets none; the pong shows all three requests were handled before it.
  EXPECT_THAT(received, ElementsAre(status_disconnected,
                                    R"({"correlationId":"c-1","responseData":null,"type":"query_response"})", pong));
  EXPECT_EQ(forwarded(), (std::vector<ObsCommand>{forwarded_request("SetCurrentProgramScene", "c-2", json{{"sceneName", "Live"}})}));
  EXPECT_THAT(timeline.entries_from(3),
              ElementsAre(R"(out: [Relay] refused at the permission level stream_control, not sent to OBS: SaveSourceScreenshot (correlationId=Some("c-1")))",
                          "out: [Relay] refused at the permission level stream_control, not sent to OBS: TriggerHotkeyByName (correlationId=None)",
                          R"(out: [Relay] forwarding to OBS: SetCurrentProgramScene (correlationId=Some("c-2")))"));
  const auto entries = activity.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].outcome, ActivityOutcome::refused);
  EXPECT_EQ(entries[0].request_type, "SaveSourceScreenshot");
  EXPECT_TRUE(entries[0].has_correlation_id);
  EXPECT_EQ(entries[1].outcome, ActivityOutcome::refused);
  EXPECT_FALSE(entries[1].has_correlation_id);
  // The forwarded request stays pending because nothing plays OBS's part and answers it.
  EXPECT_EQ(entries[2].outcome, ActivityOutcome::pending) << "OBS has yet to answer";
  EXPECT_EQ(entries[2].bytes_in, std::string{R"({"requestType":"SetCurrentProgramScene","correlationId":"c-2","requestData":{"sceneName":"Live"}})"}.size());
}

TEST_F(RelayClientTest, OnceTheObsLinkHasGoneRequestsAreDroppedAndAnsweredAtOnceAndTheLinkStaysUp) {
  { const auto gone = std::move(obs_commands.receiver); }
  std::vector<std::string> received;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await peer.send_text(R"({"requestType":"GetVersion","correlationId":"c-1"})");
    co_await peer.send_text(ping);
    co_await collect(peer, received, 3);
    co_await hold(peer);
  }};
  const std::string url = ws_url(server.port());
  start_client();
  connect_to(url);

  ASSERT_TRUE(run_until([&] { return received.size() == 3; }));
  EXPECT_EQ(received, (std::vector<std::string>{status_disconnected,
                                                R"({"correlationId":"c-1","responseData":null,"type":"query_response"})",
                                                pong}));
  std::vector<std::string> expected = connection_opened(url);
  // The request is still logged as forwarded, then dropped with an error line. Its null answer
  // goes out at once, before the pong.
  expected.insert(expected.end(), {R"(out: [Relay] forwarding to OBS: GetVersion (correlationId=Some("c-1")))",
                                   "err: [Relay] OBS is not keeping up, request dropped: GetVersion"});
  EXPECT_EQ(timeline.entries(), expected);
}

// A request for OBS of `size` bytes.
std::string request_of_size(std::size_t size, const std::string& correlation_id) {
  // Pads the text member with 'x' so the whole message is exactly `size` bytes. `size` must be at
  // least the prefix plus the suffix, or the unsigned subtraction wraps.
  const std::string start = R"({"requestType":"SetInputSettings","correlationId":")" + correlation_id +
                            R"(","requestData":{"text":")";
  const std::string end = R"("}})";
  return start + std::string(size - start.size() - end.size(), 'x') + end;
}

TEST_F(RelayClientTest, AnswersEveryPingWhileTheObsLinkIsStuckAndDropsTheRequestsItCannotTake) {
  // The OBS link has stopped taking requests: its channel is full and nobody reads it.
  for (std::size_t queued = 0; queued < channel_capacity; ++queued) {
    ASSERT_TRUE(obs_commands.sender.try_send(forwarded_request("Queued", std::nullopt, std::nullopt)));
  }
  std::vector<std::string> pongs_in_turn;
  bool done = false;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    std::vector<std::string> status;
    co_await collect(peer, status, 1);
    // Each ping's answer comes before the next request is sent, so no answer can hide behind
    // a request that waits; the dropped request is answered at once, before the pong.
    for (int request = 0; request < 100; ++request) {
      const std::string correlation_id = "c-" + std::to_string(request);
      co_await peer.send_text(R"({"requestType":"GetStats","correlationId":")" + correlation_id + R"("})");
      co_await peer.send_text(ping);
      auto dropped = co_await peer.receive_text();
      auto answer = co_await peer.receive_text();
      // If the connection ends, the loop stops with fewer than 100 pongs and the comparison below
      // fails.
      if (!dropped || !answer) break;
      EXPECT_EQ(*dropped, R"({"correlationId":")" + correlation_id + R"(","responseData":null,"type":"query_response"})");
      pongs_in_turn.push_back(*answer);
    }
    done = true;
    co_await hold(peer);
  }};
  const std::string url = ws_url(server.port());
  start_client();
  connect_to(url);

  ASSERT_TRUE(run_until([&] { return done; }));
  EXPECT_EQ(pongs_in_turn, std::vector<std::string>(100, pong));
  std::vector<std::string> expected = connection_opened(url);
  for (int request = 0; request < 100; ++request) {
    expected.insert(expected.end(), {R"(out: [Relay] forwarding to OBS: GetStats (correlationId=Some("c-)" +
                                         std::to_string(request) + R"(")))",
                                     "err: [Relay] OBS is not keeping up, request dropped: GetStats"});
  }
  EXPECT_EQ(timeline.entries(), expected);
  // The channel still holds exactly the commands put in before connecting; none of the 100
  // GetStats requests got in.
  EXPECT_EQ(forwarded(), std::vector<ObsCommand>(channel_capacity, forwarded_request("Queued", std::nullopt, std::nullopt)));
}

TEST_F(RelayClientTest, ARequestWaitsForRoomWhileTheObsLinkIsOnlyBusy) {
  for (std::size_t queued = 0; queued < channel_capacity; ++queued) {
    ASSERT_TRUE(obs_commands.sender.try_send(forwarded_request("Queued", std::nullopt, std::nullopt)));
  }
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await peer.send_text(R"({"requestType":"GetStats","correlationId":"c-1"})");
    co_await hold(peer);
  }};
  const std::string url = ws_url(server.port());
  start_client();
  connect_to(url);
  // Waits for the request's forwarding line, after which the request is waiting for room in the
  // full channel.
  ASSERT_TRUE(run_until([&] { return timeline.entries().size() == connection_opened(url).size() + 1; }));

  // The OBS link takes one request a moment later, well within the wait.
  run_for(100ms);
  // Frees one slot. After another 100ms, forwarded() holds capacity - 1 queued commands plus the
  // waiting request, for capacity in all.
  ASSERT_TRUE(obs_commands.receiver.try_receive());
  run_for(100ms);
  const auto taken = forwarded();
  ASSERT_EQ(taken.size(), channel_capacity);
  EXPECT_EQ(taken.back(), forwarded_request("GetStats", "c-1", std::nullopt));
  std::vector<std::string> expected = connection_opened(url);
  expected.push_back(R"(out: [Relay] forwarding to OBS: GetStats (correlationId=Some("c-1")))");
  EXPECT_EQ(timeline.entries(), expected) << "nothing dropped";
}

TEST_F(RelayClientTest, AMessageOverOneMebibyteEndsTheConnectionAndTheLinkReconnects) {
  int connections = 0;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    if (++connections == 1) {
      // A message of exactly relay_message_max bytes is forwarded; the next one is one byte over
      // and must end the connection.
      co_await peer.send_text(request_of_size(relay_message_max, "largest"));
      co_await peer.send_text(request_of_size(relay_message_max + 1, "too-large"));
    }
    co_await hold(peer);
  }};
  const std::string url = ws_url(server.port());
  start_client();
  connect_to(url);

  ASSERT_TRUE(run_until_entry(relay_up, 2));
  std::vector<std::string> expected = connection_opened(url);
  expected.insert(expected.end(), {R"(out: [Relay] forwarding to OBS: SetInputSettings (correlationId=Some("largest")))",
                                   "err: [Relay] message over 1 MiB dropped; reconnecting",
                                   "out: [Relay] disconnected", relay_down});
  const auto reopened = connection_opened(url);
  expected.insert(expected.end(), reopened.begin(), reopened.end());
  EXPECT_EQ(timeline.entries(), expected);
  const auto taken = forwarded();
  ASSERT_EQ(taken.size(), 1u);
  // Only the message at the limit reached the OBS link; the oversized one was discarded, not
  // forwarded.
  EXPECT_EQ(std::get<obs_command::Request>(taken[0]).request.correlation_id, "largest");
}

TEST_F(RelayClientTest, ABackendThatStopsReadingIsDeclaredDeadWhenAWriteRunsOutOfTimeAndTheLinkReconnects) {
  // The size of a message adds nothing to its deadline here.
  timings.write_deadline = WriteDeadline{.allowance = 300ms, .slowest_bytes_per_second = std::size_t{1} << 40};
  int connections = 0;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    if (++connections == 1) {
      // Reads nothing: the agent's writes fill the kernel's buffers, and then stall.
      asio::steady_timer never{co_await asio::this_coro::executor, 1h};
      // as_tuple makes the wait complete with an error code rather than throw when it is aborted
      // at teardown.
      co_await never.async_wait(asio::as_tuple(asio::use_awaitable));
    } else {
      co_await hold(peer);
    }
  }};
  const std::string url = ws_url(server.port());
  start_client();
  connect_to(url);
  ASSERT_TRUE(run_until_entry(relay_up));

  // Far more than the buffers of a loopback connection hold.
  const json large = std::string(std::size_t{1} << 20, 'x');
  // Thirty-two answers of 1 MiB each give about 32 MiB of writes for a peer that reads nothing.
  for (int answer = 0; answer < 32; ++answer) obs_answer(ObsResponse{"large-" + std::to_string(answer), large});

  ASSERT_TRUE(run_until_entry(relay_up, 2));
  const auto entries = timeline.entries();
  // The timed-out write must be followed directly by the disconnect, relay_down and a fresh
  // opening.
  const auto failure = std::find(entries.begin(), entries.end(), "err: [Relay] error: write timed out");
  ASSERT_NE(failure, entries.end()) << ::testing::PrintToString(entries);
  const auto reopened = connection_opened(url);
  std::vector<std::string> after_failure{"out: [Relay] disconnected", relay_down};
  after_failure.insert(after_failure.end(), reopened.begin(), reopened.end());
  EXPECT_EQ(std::vector<std::string>(failure + 1, failure + 1 + static_cast<std::ptrdiff_t>(after_failure.size())),
            after_failure);
}

TEST_F(RelayClientTest, AnswersAPingFrameWithAPongOfTheSamePayload) {
  std::vector<std::string> received;
  std::vector<std::string> pongs;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await peer.ping("payload-1");
    co_await peer.ping("");
    // Reading the answer to this takes in the Pong frames that came before it.
    co_await peer.send_text(ping);
    co_await collect(peer, received, 2);
    // Pong frames are recorded as the server reads. They were taken in while it collected the
    // answer to the text ping sent after them.
    pongs = peer.pongs();
    co_await hold(peer);
  }};
  start_client();
  connect_to(ws_url(server.port()));

  ASSERT_TRUE(run_until([&] { return received.size() == 2; }));
  EXPECT_EQ(pongs, (std::vector<std::string>{"payload-1", ""}));
  EXPECT_EQ(received, (std::vector<std::string>{status_disconnected, pong})) << "a Ping frame gets no text answer";
  // Only the three opening entries: Ping frames neither log anything nor get a text reply.
  EXPECT_EQ(timeline.entries().size(), 3u) << ::testing::PrintToString(timeline.entries());
}

TEST_F(RelayClientTest, AnAnswerThatArrivesWhileTheLinkIsDownIsSentOnceItIsBack) {
  timings.first_backoff = 60s;  // the link stays down until the next Connect
  std::vector<std::string> received;
  int connections = 0;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    if (++connections == 1) {
      co_await peer.close(1000);
    } else {
      co_await collect(peer, received, 2);
      co_await hold(peer);
    }
  }};
  const std::string url = ws_url(server.port());
  start_client();
  connect_to(url);
  ASSERT_TRUE(run_until_entry(relay_down));

  // Arrives during a 60s backoff, so the answer must be held until the next connection.
  obs_answer(ObsResponse{"late", json{{"obsVersion", "29.0.2"}}});
  run_for(200ms);
  EXPECT_EQ(timeline.entries().back(), relay_down) << "nothing is sent while the link is down";
  connect_to(url);

  // The opening status still comes first, and the held answer follows it.
  ASSERT_TRUE(run_until([&] { return received.size() == 2; }));
  EXPECT_EQ(received[0], status_disconnected);
  EXPECT_EQ(received[1], R"({"correlationId":"late","responseData":{"obsVersion":"29.0.2"},"type":"query_response"})");
  EXPECT_EQ(timeline.entries().back(), "out: [Relay] sending OBS response for correlationId=late");
}

// A failing attempt case. line_start and line_end bound the single failure line, and the empty
// default for line_end matches any ending.
struct FailingAttempt {
  const char* name;
  std::string base_url;  // "PORT" stands for the port of the server below
  std::optional<unsigned> refusal;  // the status it refuses every upgrade with; nothing: no server
  std::string line_start;
  std::string line_end = {};
};

class RelayClientFailingAttemptTest : public RelayClientTest,
                                      public ::testing::WithParamInterface<FailingAttempt> {};

TEST_P(RelayClientFailingAttemptTest, WritesTheFailureOnceAndKeepsRetrying) {
  const auto refusal = GetParam().refusal;
  // The server is made even in cases without a refusal, so that "PORT" can be replaced with a real
  // port before the server is removed.
  auto server = std::make_optional<FakeWebSocketServer>(
      io.get_executor(), hold, refusal ? refuse_with(*refusal) : FakeWebSocketServer::UpgradeDecision{});
  std::string base_url = GetParam().base_url;
  if (const auto port = base_url.find("PORT"); port != std::string::npos) {
    // Replaces the four characters of "PORT".
    base_url.replace(port, 4, std::to_string(server->port()));
  }
  // Without a refusal to give, the server goes, and its port is left with nothing listening.
  if (!refusal) server.reset();
  start_client();
  connect_to(base_url);

  // Three attempts show the retries continue after the first failure.
  ASSERT_TRUE(run_until([&] { return attempts() >= 3; }));
  command(relay_command::Disconnect{});
  run_for(50ms);

  // The failure is written once for the outage; no events.
  const std::string connecting = "out: [Relay] connecting to " + base_url + "/user/obs-agent/relay";
  const auto entries = timeline.entries();
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(entries[0], connecting);
  EXPECT_THAT(entries[1], StartsWith(GetParam().line_start));
  EXPECT_THAT(entries[1], EndsWith(GetParam().line_end));
  // Every entry after the failure is another connecting line: the failure is not repeated and no
  // events are raised.
  for (std::size_t i = 2; i < entries.size(); ++i) EXPECT_EQ(entries[i], connecting);
}

// An https URL against this server fails as a connect failure, not a rejection. A 500 is also a
// connect failure, ending in its HTTP status, and is retried like the others.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelayClientFailingAttemptTest,
    ::testing::Values(
        FailingAttempt{"https_scheme", "https://127.0.0.1:PORT", 403, "err: [Relay] connect failed: "},
        FailingAttempt{"nothing_listening", "ws://127.0.0.1:PORT", std::nullopt,
                       "err: [Relay] connect failed: Connection refused"},
        FailingAttempt{"unparsable", "ws://exa mple.test", std::nullopt, "err: [Relay] failed to build request: "},
        FailingAttempt{"refused_with_500", "ws://127.0.0.1:PORT", 500, "err: [Relay] connect failed: ",
                       " (HTTP 500)"}),
    [](const auto& test) { return std::string{test.param.name}; });

TEST_F(RelayClientTest, AnUpgradeRefusedWith401IsNotRetriedUntilTheNextConnect) {
  int upgrades = 0;
  FakeWebSocketServer server{io.get_executor(), hold, [&](const UpgradeRequest&) {
                               // Only the first upgrade is refused, with 401; the renewed Connect
                               // is let through.
                               return ++upgrades == 1 ? std::optional<unsigned>{401} : std::nullopt;
                             }};
  const std::string url = ws_url(server.port());
  start_client();
  connect_to(url, "expired-token");
  const std::string expired = R"(relay-error {"code":401,"reason":"unauthorized"})";
  ASSERT_TRUE(run_until_entry(expired));

  // After a 401 the link stays idle: four of the longest backoffs pass with one request and three
  // entries.
  run_for(4 * timings.longest_backoff);
  EXPECT_EQ(timeline.entries(), (std::vector<std::string>{"out: [Relay] connecting to " + url + "/user/obs-agent/relay",
                                                          "err: [Relay] connect rejected: 401 Unauthorized", expired}));
  EXPECT_EQ(server.requests().size(), 1u);

  connect_to(url, "renewed-token");
  ASSERT_TRUE(run_until_entry(relay_up));
  EXPECT_EQ(server.requests().at(1).headers.at("authorization"), "Bearer renewed-token");
}

// An io_context on a thread of its own, so that a server can flood the agent without waiting
// for the test thread.
struct ServerThread {
  // Members start in declaration order, so io and the work guard exist before the thread begins
  // io.run(). The guard keeps run() from returning while no work is queued yet.
  ServerThread() : thread{[this] { io.run(); }} {}
  // Releasing the guard and stopping io ends run(), so join returns before the members are
  // destroyed.
  ~ServerThread() {
    work.reset();
    io.stop();
    thread.join();
  }

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::thread thread;
};

TEST_F(RelayClientTest, AFloodOfRequestsDoesNotHoldUpTheCommandsAndTheAnswers) {
  ServerThread server_thread;
  const std::string request = R"({"requestType":"GetVersion","correlationId":"flood"})";
  // Atomics, because the flooding server on its own thread and the test thread both touch these
  // counters.
  std::atomic<int> flooded{0};
  std::atomic<bool> served{false};
  std::vector<std::string> received;
  FakeWebSocketServer server{
      server_thread.io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
        auto flood = [&]() -> asio::awaitable<void> {
          while (!served) {
            co_await peer.send_text(request);
            ++flooded;
          }
        };
        auto read_answers = [&]() -> asio::awaitable<void> {
          co_await collect(peer, received, 3);
          served = true;
        };
        using namespace asio::experimental::awaitable_operators;
        // Runs the flood and the reading together until both finish. The flood stops only once
        // served is set.
        co_await (flood() && read_answers());
        co_await hold(peer);
      }};
  start_client();
  connect_to(ws_url(server.port()));
  // The server sends requests as fast as the link takes them, for as long as the answers below
  // have not come back.
  ASSERT_TRUE(run_until([&] { return flooded > 200; })) << "the flood is on";
  obs_state(true);
  obs_answer(ObsResponse{"during-flood", true});

  // A loop that preferred the socket would serve request after request and never get here.
  ASSERT_TRUE(run_until([&] { return served.load(); }));
  // Reading received is ordered after its writes by the atomic served flag. The state message and
  // the answer come from separate sources, so their order is not fixed.
  EXPECT_THAT(received, UnorderedElementsAre(status_disconnected, status_connected,
                                             R"({"correlationId":"during-flood","responseData":true,"type":"query_response"})"));
}

}  // namespace
}  // namespace vornix
