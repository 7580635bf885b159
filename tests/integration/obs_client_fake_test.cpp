// The OBS link against scripted in-process servers, for what real OBS will not do on demand.

#include "obs_client/obs_client.hpp"

#include "integration/obs_link_harness.hpp"
#include "support/fake_websocket_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeWebSocketPeer;
using testing::FakeWebSocketServer;
using testing::connected;
using testing::disconnected;
namespace asio = boost::asio;

const std::string hello = R"({"op":0,"d":{"obsWebSocketVersion":"5.1.0","rpcVersion":1}})";
const std::string identified = R"({"op":2,"d":{"negotiatedRpcVersion":1}})";

asio::awaitable<void> pause(std::chrono::milliseconds duration) {
  asio::steady_timer timer{co_await asio::this_coro::executor, duration};
  co_await timer.async_wait(asio::use_awaitable);
}

// Says Hello, takes the Identify, says Identified.
asio::awaitable<std::optional<std::string>> greet(FakeWebSocketPeer& peer) {
  co_await peer.send_text(hello);
  auto identify = co_await peer.receive_text();
  co_await peer.send_text(identified);
  co_return identify;
}

std::string response_to(const std::string& request_text, const json& response_data) {
  const json request = json::parse(request_text);
  json data{{"requestId", request["d"]["requestId"]},
            {"requestType", request["d"]["requestType"]},
            {"requestStatus", {{"result", true}, {"code", 100}}}};
  if (!response_data.is_null()) data["responseData"] = response_data;
  return json{{"op", 7}, {"d", data}}.dump();
}

class ObsClientFakeTest : public testing::ObsLinkHarness {};

TEST_F(ObsClientFakeTest, IdentifiesWithoutAuthenticationAndReportsTheNegotiatedVersion) {
  std::optional<std::string> identify;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    identify = co_await greet(peer);
    co_await peer.wait_for_close();
  }};
  start_client();
  connect_to(server.port(), "a-password-obs-did-not-ask-for");

  ASSERT_TRUE(run_until([&] { return !statuses.empty(); }));
  EXPECT_EQ(identify, R"({"d":{"rpcVersion":1},"op":1})");
  EXPECT_EQ(statuses, std::vector<std::string>{connected});
  EXPECT_EQ(lines(), std::vector<std::string>{"out: [OBS] connected, rpcVersion=1"});
  const auto request = server.requests().at(0);
  EXPECT_EQ(request.target, "/");
  EXPECT_FALSE(request.headers.contains("user-agent"));
  EXPECT_FALSE(request.headers.contains("sec-websocket-protocol"));
}

TEST_F(ObsClientFakeTest, AcceptsIdentifiedBeforeHelloAndAVersionItDoesNotKnow) {
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await peer.send_text(R"({"op":2,"d":{}})");
    co_await peer.wait_for_close();
  }};
  start_client();
  connect_to(server.port());

  ASSERT_TRUE(run_until([&] { return !statuses.empty(); }));
  EXPECT_EQ(lines(), std::vector<std::string>{"out: [OBS] connected, rpcVersion=null"});
}

TEST_F(ObsClientFakeTest, AnswersAChallengeEvenWithSaltAndChallengeThatAreNotText) {
  std::optional<std::string> identify;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await peer.send_text(R"({"op":0,"d":{"authentication":{"salt":7,"challenge":null}}})");
    identify = co_await peer.receive_text();
    co_await peer.send_text(identified);
    co_await peer.wait_for_close();
  }};
  start_client();
  connect_to(server.port(), "pw");

  ASSERT_TRUE(run_until([&] { return !statuses.empty(); }));
  ASSERT_TRUE(identify);
  const json sent = json::parse(*identify);
  EXPECT_EQ(sent["d"]["authentication"].get<std::string>().size(), 44u);
  EXPECT_EQ(sent["d"]["rpcVersion"], 1);
}

struct RefusedHandshake {
  const char* name;
  std::vector<std::string> frames;  // sent after the upgrade, "binary:" marks a binary frame
};

class ObsClientRefusedHandshakeTest : public ObsClientFakeTest,
                                      public ::testing::WithParamInterface<RefusedHandshake> {};

TEST_P(ObsClientRefusedHandshakeTest, EndsTheAttemptSilentlyAndRetriesOnce) {
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    for (const auto& frame : GetParam().frames) {
      if (frame.rfind("binary:", 0) == 0) {
        co_await peer.send_binary(frame.substr(7));
      } else {
        co_await peer.send_text(frame);
      }
    }
    // Says nothing more and never ends the connection itself.
    co_await pause(10s);
  }};
  start_client();
  connect_to(server.port());

  ASSERT_TRUE(run_until([&] { return server.requests().size() == 2; })) << "the one retry";
  run_for(timings.attempt_limit + 2 * timings.retry_delay);

  EXPECT_EQ(server.requests().size(), 2u) << "no retry loop";
  EXPECT_TRUE(statuses.empty());
  EXPECT_TRUE(lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObsClientRefusedHandshakeTest,
    ::testing::Values(RefusedHandshake{"never_says_hello", {}},
                      RefusedHandshake{"not_json", {"hello?"}},
                      RefusedHandshake{"not_an_object", {"[0]"}},
                      RefusedHandshake{"op_missing", {R"({"d":{}})"}},
                      RefusedHandshake{"op_negative", {R"({"op":-1,"d":{}})"}},
                      RefusedHandshake{"unexpected_op", {R"({"op":5,"d":{}})"}},
                      RefusedHandshake{"binary_frame", {"binary:\x01"}}),
    [](const auto& test) { return std::string{test.param.name}; });

TEST_F(ObsClientFakeTest, ForwardsRequestsAndHandsBackOnlyAwaitedAnswers) {
  std::vector<json> received;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await greet(peer);
    while (auto text = co_await peer.receive_text()) {
      received.push_back(json::parse(*text));
      co_await peer.send_text(R"({"op":5,"d":{"eventType":"CurrentProgramSceneChanged"}})");
      co_await peer.send_text("not json at all");
      co_await peer.ping("keep-alive");
      const json answer{{"answer", received.size()}};
      co_await peer.send_text(response_to(*text, answer));
    }
  }};
  start_client();
  connect_to(server.port());
  ASSERT_TRUE(run_until([&] { return !statuses.empty(); }));

  request("GetVersion", "first");
  request("GetStats", std::nullopt);
  command(obs_command::Request{ObsRequest{"GetSceneList", "third", json{{"x", 1}}}});

  const auto answers = received_responses(2);
  EXPECT_EQ(answers, (std::vector<ObsResponse>{ObsResponse{"first", {{"answer", 1}}},
                                               ObsResponse{"third", {{"answer", 3}}}}));
  ASSERT_EQ(received.size(), 3u);
  const auto request_id = received[0]["d"]["requestId"].get<std::string>();
  EXPECT_EQ(received[0].dump(), R"({"d":{"requestData":null,"requestId":")" + request_id +
                                    R"(","requestType":"GetVersion"},"op":6})");
  EXPECT_EQ(received[2]["d"]["requestData"], (json{{"x", 1}}));
  EXPECT_NE(received[0]["d"]["requestId"], received[2]["d"]["requestId"]);
  EXPECT_TRUE(pending->empty());
  EXPECT_EQ(statuses, std::vector<std::string>{connected}) << "a ping does not end the link";
}

TEST_F(ObsClientFakeTest, AnswerWithoutDataIsHandedBackAsNull) {
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await greet(peer);
    while (auto text = co_await peer.receive_text()) co_await peer.send_text(response_to(*text, nullptr));
  }};
  start_client();
  connect_to(server.port());
  request("StartStream", "c");

  EXPECT_EQ(received_responses(1), (std::vector<ObsResponse>{ObsResponse{"c", nullptr}}));
}

TEST_F(ObsClientFakeTest, TheEndOfTheConnectionClearsTheTableAndReportsDisconnected) {
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await greet(peer);
    co_await peer.receive_text();
    co_await peer.send_binary("\x01\x02");
    co_await pause(10s);
  }};
  start_client();
  connect_to(server.port());
  request("GetVersion", "never answered");

  ASSERT_TRUE(run_until([&] { return statuses.size() == 2; }));
  EXPECT_EQ(statuses, (std::vector<std::string>{connected, disconnected}));
  EXPECT_TRUE(pending->empty());
  run_for(2 * timings.retry_delay);
  EXPECT_EQ(server.requests().size(), 1u) << "no retry after a read task ends";
}

TEST_F(ObsClientFakeTest, DisconnectBetweenRequestAndAnswerClosesAndDropsTheAnswer) {
  bool close_frame_seen = false;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await greet(peer);
    co_await peer.receive_text();
    close_frame_seen = co_await peer.wait_for_close();
  }};
  start_client();
  connect_to(server.port());
  request("GetVersion", "dropped");
  ASSERT_TRUE(run_until([&] { return !pending->empty(); }));

  command(obs_command::Disconnect{});

  ASSERT_TRUE(run_until([&] { return statuses.size() == 3; }));
  EXPECT_TRUE(close_frame_seen);
  EXPECT_EQ(statuses, (std::vector<std::string>{connected, disconnected, disconnected}))
      << "once for the command, once as the read task ends";
  EXPECT_TRUE(pending->empty());
  run_for(2 * timings.retry_delay);
  EXPECT_EQ(server.requests().size(), 1u) << "no retry after a disconnect";
}

TEST_F(ObsClientFakeTest, ConnectWhileConnectedOpensANewConnectionAndLetsTheOldOneRunOut) {
  int connections = 0;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    const int number = ++connections;
    co_await greet(peer);
    if (number == 1) {
      co_await pause(500ms);
      co_await peer.close(1000);  // the old connection ends on OBS's side, later
    } else {
      co_await peer.wait_for_close();
    }
  }};
  start_client();
  connect_to(server.port());
  ASSERT_TRUE(run_until([&] { return statuses.size() == 1; }));

  connect_to(server.port());

  ASSERT_TRUE(run_until([&] { return statuses.size() == 3; }));
  EXPECT_EQ(statuses, (std::vector<std::string>{connected, connected, disconnected}));
  EXPECT_EQ(connections, 2);
}

TEST_F(ObsClientFakeTest, DisconnectWhileIdleStillReportsDisconnected) {
  start_client();
  command(obs_command::Disconnect{});

  ASSERT_TRUE(run_until([&] { return !statuses.empty(); }));
  EXPECT_EQ(statuses, std::vector<std::string>{disconnected});
}

TEST_F(ObsClientFakeTest, AnUnreachableOrInvalidAddressFailsAloudAndIsRetriedOnce) {
  std::uint16_t closed_port = 0;
  {
    FakeWebSocketServer gone{io.get_executor(), [](FakeWebSocketPeer&) -> asio::awaitable<void> { co_return; }};
    closed_port = gone.port();
  }
  start_client();
  command(obs_command::Connect{"127.0.0.1", closed_port, ""});
  ASSERT_TRUE(run_until([&] { return lines().size() == 2; }));
  run_for(2 * timings.retry_delay);
  command(obs_command::Connect{"::1", 4455, ""});
  ASSERT_TRUE(run_until([&] { return lines().size() == 4; }));
  run_for(2 * timings.retry_delay);

  const auto written = lines();
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(written[0], "err: [OBS] connect failed: Connection refused");
  EXPECT_EQ(written[1], written[0]);
  EXPECT_EQ(written[2].rfind("err: [OBS] connect failed: invalid URL ws://::1:4455", 0), 0u) << written[2];
  EXPECT_EQ(written[3], written[2]);
  EXPECT_TRUE(statuses.empty());
}

TEST_F(ObsClientFakeTest, RequestsWhileDisconnectedAreDroppedEachWithItsRetry) {
  int attempts = 0;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer&) -> asio::awaitable<void> {
    ++attempts;  // accepts the upgrade, then drops it: every attempt fails
    co_return;
  }};
  start_client();
  connect_to(server.port());
  request("GetVersion", "a");
  request("GetVersion", "b");

  ASSERT_TRUE(run_until([&] { return attempts == 4; })) << "connect, its retry, one retry per request";
  run_for(2 * timings.retry_delay);
  EXPECT_EQ(attempts, 4);
  EXPECT_TRUE(pending->empty());
}

}  // namespace
}  // namespace vornix
