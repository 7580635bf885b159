// The OBS link against scripted in-process servers, for what real OBS will not do on demand.

#include "obs_client/obs_client.hpp"

#include "integration/obs_link_harness.hpp"
#include "support/case_names.hpp"
#include "support/fake_websocket_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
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

// This Hello carries no authentication object, so the link identifies without using any password
// it was given.
const std::string hello = R"({"op":0,"d":{"obsWebSocketVersion":"5.1.0","rpcVersion":1}})";
const std::string identified = R"({"op":2,"d":{"negotiatedRpcVersion":1}})";

// The wait runs on the coroutine's own executor and suspends only this coroutine, so the io loop
// keeps serving the client meanwhile.
asio::awaitable<void> pause(std::chrono::milliseconds duration) {
  asio::steady_timer timer{co_await asio::this_coro::executor, duration};
  co_await timer.async_wait(asio::use_awaitable);
}

// Says Hello, takes the Identify, says Identified.
std::string response_to(const std::string& request_text, const json& response_data, int status = 100) {
  // The answer echoes the request's id and type, as an op 7 message. `result` is true only for
  // status 100: status 207 gives result false with code 207.
  const json request = json::parse(request_text);
  json data{{"requestId", request["d"]["requestId"]},
            {"requestType", request["d"]["requestType"]},
            {"requestStatus", {{"result", status == 100}, {"code", status}}}};
  // For a null `response_data` the `responseData` key is left out entirely, rather than sent as
  // null.
  if (!response_data.is_null()) data["responseData"] = response_data;
  return json{{"op", 7}, {"d", data}}.dump();
}

// OBS's answers to the readiness question that follows the handshake: "not ready"
// `not_ready_answers` times, then ready.
asio::awaitable<void> answer_readiness(FakeWebSocketPeer& peer, int not_ready_answers = 0) {
  // The loop answers `not_ready_answers + 1` probes. With 2, the answers run 207, 207, then 100.
  // If the peer closes, the loop ends early.
  for (int answer = 0; answer <= not_ready_answers; ++answer) {
    const auto probe = co_await peer.receive_text();
    if (!probe) break;
    co_await peer.send_text(response_to(*probe, nullptr, answer < not_ready_answers ? 207 : 100));
  }
}

// OBS's side of the handshake, and of the readiness question.
asio::awaitable<std::optional<std::string>> greet(FakeWebSocketPeer& peer, int not_ready_answers = 0) {
  // The order is fixed: Hello, receive the Identify, Identified, then the readiness probes. The
  // Identify text is returned so a test can inspect what the client sent.
  co_await peer.send_text(hello);
  auto identify = co_await peer.receive_text();
  co_await peer.send_text(identified);
  co_await answer_readiness(peer, not_ready_answers);
  co_return identify;
}

// The tests use the harness's io context, its client controls and what it records: statuses,
// states, lines, pending answers and the activity log.
class ObsClientFakeTest : public testing::ObsLinkHarness {};

// The Hello asks for no authentication, so the Identify carries no authentication field even
// though a password was given. The upgrade request targets "/" and sends no user-agent or
// subprotocol header.
TEST_F(ObsClientFakeTest, IdentifiesWithoutAuthenticationAndReportsTheNegotiatedVersion) {
  std::optional<std::string> identify;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    identify = co_await greet(peer);
    co_await peer.wait_for_close();
  }};
  start_client();
  connect_to(server.port(), "a-password-obs-did-not-ask-for");

  ASSERT_TRUE(run_until([&] { return !statuses.empty(); }));
  EXPECT_EQ(identify, R"({"d":{"eventSubscriptions":1,"rpcVersion":1},"op":1})");
  EXPECT_EQ(statuses, std::vector<std::string>{connected});
  EXPECT_EQ(lines(), std::vector<std::string>{"out: [OBS] connected, rpcVersion=1"});
  const auto request = server.requests().at(0);
  EXPECT_EQ(request.target, "/");
  EXPECT_FALSE(request.headers.contains("user-agent"));
  EXPECT_FALSE(request.headers.contains("sec-websocket-protocol"));
}

// The server skips Hello and sends an Identified with no negotiated version. The link still
// connects and logs the version as null.
TEST_F(ObsClientFakeTest, AcceptsIdentifiedBeforeHelloAndAVersionItDoesNotKnow) {
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await peer.send_text(R"({"op":2,"d":{}})");
    co_await answer_readiness(peer);
    co_await peer.wait_for_close();
  }};
  start_client();
  connect_to(server.port());

  ASSERT_TRUE(run_until([&] { return !statuses.empty(); }));
  EXPECT_EQ(lines(), std::vector<std::string>{"out: [OBS] connected, rpcVersion=null"});
}

// The salt is a number and the challenge is null. A 44-character authentication string is still
// sent, which is the base64 length of 32 bytes: ceil(32/3) × 4 = 44.
TEST_F(ObsClientFakeTest, AnswersAChallengeEvenWithSaltAndChallengeThatAreNotText) {
  std::optional<std::string> identify;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await peer.send_text(R"({"op":0,"d":{"authentication":{"salt":7,"challenge":null}}})");
    identify = co_await peer.receive_text();
    co_await peer.send_text(identified);
    co_await answer_readiness(peer);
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

// `name` becomes the test's name, and `line` is the expected reason after "handshake failed: ".
struct BrokenHandshake {
  const char* name;
  std::vector<std::string> frames;  // sent after the upgrade, "binary:" marks a binary frame
  const char* line;
};

class ObsClientBrokenHandshakeTest : public ObsClientFakeTest,
                                     public ::testing::WithParamInterface<BrokenHandshake> {};

// After its frames the server stays silent without closing. The link must retry until three
// upgrades have arrived, never report a status, and write its failure line only once across all
// attempts.
TEST_P(ObsClientBrokenHandshakeTest, KeepsTryingAndSaysWhyOnce) {
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    for (const auto& frame : GetParam().frames) {
      // `rfind` at position 0 is a prefix test, and `substr(7)` drops the seven characters of
      // "binary:".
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

  ASSERT_TRUE(run_until([&] { return server.requests().size() == 3; })) << "the link keeps trying";
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(lines(), std::vector<std::string>{std::string{"err: [OBS] connect failed: handshake failed: "} +
                                              GetParam().line});
}

// The name lambda turns each case's `name` into the test's parameter name. `never_says_hello`
// sends no frames, so the link's own timeout ends each attempt. `nested_too_deep` nests 100000
// arrays and counts as not JSON.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObsClientBrokenHandshakeTest,
    ::testing::Values(BrokenHandshake{"never_says_hello", {}, "The socket was closed due to a timeout"},
                      BrokenHandshake{"not_json", {"hello?"}, "a message that is not JSON"},
                      BrokenHandshake{"not_an_object", {"[0]"}, "an unexpected message"},
                      BrokenHandshake{"op_missing", {R"({"d":{}})"}, "an unexpected message"},
                      BrokenHandshake{"op_negative", {R"({"op":-1,"d":{}})"}, "an unexpected message"},
                      BrokenHandshake{"unexpected_op", {R"({"op":5,"d":{}})"}, "an unexpected message"},
                      BrokenHandshake{"nested_too_deep",
                                      {std::string(100'000, '[') + std::string(100'000, ']')},
                                      "a message that is not JSON"},
                      BrokenHandshake{"binary_frame", {"binary:\x01"}, "binary message"}),
    [](const auto& test) { return std::string{test.param.name}; });

// The server answers the Identify with close code 4009. The link then enters the "refused" state.
// During the following 1.5 s no second upgrade may arrive, and only one line is written. A fresh
// connect with another password is the one thing that tries again.
TEST_F(ObsClientFakeTest, AWrongPasswordIsTriedOnceAndNeverAgain) {
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await peer.send_text(R"({"op":0,"d":{"authentication":{"salt":"s","challenge":"c"}}})");
    co_await peer.receive_text();
    co_await peer.close(4009);  // what OBS says to a wrong or missing password
  }};
  start_client();
  connect_to(server.port(), "wrong");

  ASSERT_TRUE(run_until([&] { return !states.empty() && states.back() == "refused"; }));
  // This gives a retry time to show up as a second upgrade request if the refusal did not stop the
  // link.
  run_for(1500ms);
  EXPECT_EQ(server.requests().size(), 1u) << "never hammer OBS with a refused password";
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "err: [OBS] connect failed: OBS refused the password; no more attempts until the next connect"});
  EXPECT_TRUE(statuses.empty());

  connect_to(server.port(), "another");
  ASSERT_TRUE(run_until([&] { return server.requests().size() == 2; })) << "a new connect tries again";
}

// Before each answer the server sends an event, a text that is not JSON, and a ping. None of these
// may end the link or be handed back. Only requests with a correlation id get their answers handed
// back: "first" gets 1, and "third" gets 3.
TEST_F(ObsClientFakeTest, ForwardsRequestsAndHandsBackOnlyAwaitedAnswers) {
  std::vector<json> received;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await greet(peer);
    while (auto text = co_await peer.receive_text()) {
      received.push_back(json::parse(*text));
      co_await peer.send_text(R"({"op":5,"d":{"eventType":"CurrentProgramSceneChanged"}})");
      co_await peer.send_text("not json at all");
      co_await peer.ping("keep-alive");
      // The answer carries the count of requests received so far, so the id-less second request's
      // answer, 2, is the one that is never handed back.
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
  // On the wire, a request without data carries `requestData` as null, under op 6.
  EXPECT_EQ(received[0].dump(), R"({"d":{"requestData":null,"requestId":")" + request_id +
                                    R"(","requestType":"GetVersion"},"op":6})");
  EXPECT_EQ(received[2]["d"]["requestData"], (json{{"x", 1}}));
  EXPECT_NE(received[0]["d"]["requestId"], received[2]["d"]["requestId"]);
  EXPECT_TRUE(pending->empty());
  EXPECT_EQ(statuses, std::vector<std::string>{connected}) << "a ping does not end the link";
}

// The relay link, as it takes answers straight from the OBS link while it can.
struct AnswerTakingRelay final : ObsAnswerTaker {
  bool send_now(ObsResponse& answer) override {
    if (!taking) return false;
    taken.push_back(std::move(answer));
    return true;
  }

  bool taking = true;
  std::vector<ObsResponse> taken;
};

// `forward_now` refuses before the link is connected and leaves the request unchanged. Once
// connected, a direct request's answer goes straight to the relay. While a request still waits in
// the command queue, `forward_now` refuses, so a direct request cannot overtake it.
TEST_F(ObsClientFakeTest, RequestsAndAnswersHandedOverDirectlyNeverOvertakeWhatWaitsInTheQueues) {
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await greet(peer);
    while (auto text = co_await peer.receive_text()) co_await peer.send_text(response_to(*text, nullptr));
  }};
  const auto relay = std::make_shared<AnswerTakingRelay>();
  start_client();
  client->hand_answers_to(relay);
  ObsRequest early{"GetVersion", "early", std::nullopt};
  EXPECT_FALSE(client->forward_now(early)) << "not connected yet";
  EXPECT_EQ(early.correlation_id, "early") << "left as it was";
  connect_to(server.port());
  ASSERT_TRUE(run_until([&] { return !statuses.empty(); }));

  ObsRequest direct{"GetVersion", "direct", std::nullopt};
  EXPECT_TRUE(client->forward_now(direct));
  ASSERT_TRUE(run_until([&] { return relay->taken.size() == 1; }));
  EXPECT_EQ(relay->taken[0], (ObsResponse{"direct", nullptr}));

  // `try_send` puts the request into the command channel without running io, so it is still queued
  // when `forward_now` is tried just after.
  ASSERT_TRUE(commands.sender.try_send(obs_command::Request{ObsRequest{"GetStats", "queued", std::nullopt}}));
  ObsRequest behind{"GetVersion", "behind", std::nullopt};
  EXPECT_FALSE(client->forward_now(behind)) << "a request waits in the queue";
  relay->taking = false;
  // With `taking` off, the queued request's answer comes back through the harness's received
  // responses.
  EXPECT_EQ(received_responses(1), (std::vector<ObsResponse>{ObsResponse{"queued", nullptr}}))
      << "an answer the relay cannot take at once goes through the queue";
}

TEST_F(ObsClientFakeTest, ABurstOfSmallRequestsIsWrittenAndAnsweredInFull) {
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await greet(peer);
    while (auto text = co_await peer.receive_text()) co_await peer.send_text(response_to(*text, json{}));
  }};
  start_client();
  connect_to(server.port());
  ASSERT_TRUE(run_until([&] { return !statuses.empty(); }));

  // Far more than the write queue's message count, all at once, as a backend may send them.
  constexpr std::size_t burst = 200;
  // All 200 requests are sent before io runs. Every one must be answered, with no drop line
  // written.
  for (std::size_t i = 0; i < burst; ++i) request("GetVersion", "c" + std::to_string(i));

  EXPECT_EQ(received_responses(burst).size(), burst);
  EXPECT_EQ(lines(), std::vector<std::string>{"out: [OBS] connected, rpcVersion=1"})
      << "nothing is dropped while OBS reads";
}

// The answer has no `responseData`, so it is handed back with null data.
TEST_F(ObsClientFakeTest, AnswerWithoutDataIsHandedBackAsNull) {
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await greet(peer);
    while (auto text = co_await peer.receive_text()) co_await peer.send_text(response_to(*text, nullptr));
  }};
  start_client();
  connect_to(server.port());
  ASSERT_TRUE(run_until([&] { return statuses.size() == 1; }));
  request("StartStream", "c");

  EXPECT_EQ(received_responses(1), (std::vector<ObsResponse>{ObsResponse{"c", nullptr}}));
}

// OBS's side of a connection that lasts until the test says OBS has gone.
asio::awaitable<void> greet_and_stay(FakeWebSocketPeer& peer, const bool& gone) {
  co_await greet(peer);
  while (!gone) co_await pause(20ms);
  peer.drop();
}

TEST_F(ObsClientFakeTest, ReconnectsByItselfWhenObsRestartsOnTheSamePort) {
  bool gone = false;
  auto obs = std::make_unique<FakeWebSocketServer>(
      io.get_executor(), [&](FakeWebSocketPeer& peer) { return greet_and_stay(peer, gone); });
  // The port is kept so the restarted server can listen on the same one.
  const auto port = obs->port();
  start_client();
  connect_to(port);
  ASSERT_TRUE(run_until([&] { return statuses.size() == 1; }));
  request("GetVersion", "lost with OBS");
  // The test waits for the request to be pending, so the outage finds an answer in flight.
  ASSERT_TRUE(run_until([&] { return !pending->empty(); }));

  gone = true;  // OBS quits...
  obs.reset();
  // Losing OBS reports disconnected and clears the pending answers.
  ASSERT_TRUE(run_until([&] { return statuses.size() == 2; }));
  EXPECT_TRUE(pending->empty());
  run_for(3 * std::chrono::milliseconds{400});  // ...stays away for a few attempts...
  gone = false;
  obs = std::make_unique<FakeWebSocketServer>(
      io.get_executor(), [&](FakeWebSocketPeer& peer) { return greet_and_stay(peer, gone); },
      FakeWebSocketServer::UpgradeDecision{}, std::nullopt, port);  // ...and is back

  ASSERT_TRUE(run_until([&] { return statuses.size() == 3; }));
  EXPECT_EQ(statuses, (std::vector<std::string>{connected, disconnected, connected}));
  const auto written = lines();
  // There are four lines: connected, lost, one failed connect for the whole outage, and connected
  // again.
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(written[1], "err: [OBS] connection lost (End of file); reconnecting");
  EXPECT_EQ(written[2], "err: [OBS] connect failed: Connection refused") << "once for the whole outage";
  EXPECT_EQ(written[3], "out: [OBS] connected, rpcVersion=1");
  EXPECT_EQ(states.back(), "connected");
  gone = true;
}

// Right after it starts, OBS identifies clients and then answers "not ready" (207) for a while.
TEST_F(ObsClientFakeTest, ObsIsReportedConnectedOnlyOnceItNoLongerAnswersNotReady) {
  // The limit is raised so the attempt's own deadline cannot end the probing.
  timings.attempt_limit = 10s;  // far beyond the few probes this takes, however busy the machine
  int probes = 0;
  FakeWebSocketServer obs{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await peer.send_text(hello);
    co_await peer.receive_text();
    co_await peer.send_text(identified);
    // Probes 1 to 3 get 207 and probe 4 gets 100. Then the loop exits and the server stays silent.
    for (; probes < 4;) {
      const auto probe = co_await peer.receive_text();
      if (!probe) co_return;
      ++probes;  // counted before it is answered
      co_await peer.send_text(response_to(*probe, nullptr, probes <= 3 ? 207 : 100));
    }
    co_await pause(10s);
  }};
  start_client();
  connect_to(obs.port());

  ASSERT_TRUE(run_until([&] { return statuses.size() == 1; }));
  // Because each probe is counted before its answer is sent, `probes` is already 4 when the
  // connected status appears.
  EXPECT_EQ(probes, 4) << "connected only after three answers of \"not ready\" and one of ready";
  EXPECT_EQ(lines(), std::vector<std::string>{"out: [OBS] connected, rpcVersion=1"});
}

// A request made while the link is still probing is held, not dropped. The server keeps answering
// 207 until `requested` is set. It then answers one probe with 100 and reads the held request
// next.
TEST_F(ObsClientFakeTest, RequestsDuringAnAttemptWaitForItAndReachObsOnceItIsReady) {
  timings.attempt_limit = 10s;  // far beyond the few probes this takes, however busy the machine
  bool requested = false;
  FakeWebSocketServer obs{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await peer.send_text(hello);
    co_await peer.receive_text();
    co_await peer.send_text(identified);
    for (;;) {  // "not ready" until the request has come to the agent
      const auto probe = co_await peer.receive_text();
      if (!probe) co_return;
      co_await peer.send_text(response_to(*probe, nullptr, requested ? 100 : 207));
      if (requested) break;
    }
    const auto request = co_await peer.receive_text();
    if (request) co_await peer.send_text(response_to(*request, json{{"obsVersion", "30.0.0"}}));
    co_await pause(10s);
  }};
  start_client();
  connect_to(obs.port());
  // The test waits for "connecting" so the request lands in the middle of the attempt.
  ASSERT_TRUE(run_until([&] { return !states.empty() && states.back() == "connecting"; }));
  request("GetVersion", "held");
  // This keeps the attempt in its not-ready probing for a while with the request held.
  run_for(std::chrono::milliseconds{300});
  requested = true;

  const auto answers = received_responses(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].correlation_id, "held");
  // The data comes from the server's answer to the held request, so it shows that the request
  // itself reached OBS.
  EXPECT_EQ(answers[0].response_data, (json{{"obsVersion", "30.0.0"}})) << "OBS's own answer, not a dropped request's";
  EXPECT_EQ(statuses, std::vector<std::string>{connected});
}

// The server would answer 1000 probes with 207, far more than fit in 600 ms. So the attempt fails
// at its limit, the held request is dropped with a line and answered without data, and a second
// connection follows.
TEST_F(ObsClientFakeTest, AnObsThatStaysNotReadyFailsTheAttemptAtItsTimeLimitAndIsTriedAgain) {
  timings.attempt_limit = 600ms;
  int connections = 0;
  FakeWebSocketServer obs{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    ++connections;
    co_await greet(peer, 1000);
  }};
  start_client();
  connect_to(obs.port());
  ASSERT_TRUE(run_until([&] { return connections == 1; }));
  request("GetVersion", "held in vain");

  ASSERT_TRUE(run_until([&] { return connections == 2; }));
  EXPECT_TRUE(statuses.empty());
  const auto written = lines();
  ASSERT_GE(written.size(), 2u);
  // Only the start of the line is compared.
  EXPECT_EQ(written[0].rfind("err: [OBS] connect failed: OBS did not answer while it was starting: ", 0), 0u) << written[0];
  EXPECT_EQ(written[1], "err: [OBS] not connected, request dropped: GetVersion") << "dropped when the attempt failed";
  const auto answers = received_responses(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].response_data.is_null());
}

// OBS closes its server only once its shutdown has run; its ExitStarted event comes first.
TEST_F(ObsClientFakeTest, AnObsThatSaysItIsShuttingDownIsReportedGoneAtOnceAndWaitedFor) {
  // The ExitStarted event alone must report disconnected and answer the pending request, while the
  // server still holds the connection open. After that, the link waits with the usual retrying
  // state.
  bool shutting_down = false;
  FakeWebSocketServer obs{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await greet(peer);
    while (!shutting_down) co_await pause(20ms);
    co_await peer.send_text(R"({"op":5,"d":{"eventType":"ExitStarted","eventIntent":1}})");
    co_await pause(10s);  // still shutting down
  }};
  start_client();
  connect_to(obs.port());
  ASSERT_TRUE(run_until([&] { return statuses.size() == 1; }));
  request("GetVersion", "never answered");
  ASSERT_TRUE(run_until([&] { return !pending->empty(); }));

  shutting_down = true;
  ASSERT_TRUE(run_until([&] { return statuses.size() == 2; }));
  EXPECT_EQ(statuses, (std::vector<std::string>{connected, disconnected}));
  const auto unanswered = received_responses(1);
  ASSERT_EQ(unanswered.size(), 1u);
  EXPECT_EQ(unanswered[0].correlation_id, "never answered");
  const auto written = lines();
  EXPECT_NE(std::find(written.begin(), written.end(), "err: [OBS] connection lost (OBS is shutting down); reconnecting"),
            written.end());
  EXPECT_NE(std::find(states.begin(), states.end(), "retrying"), states.end())
      << "the next OBS is waited for with the usual backoff";
}

// The first server's port is taken and then freed when it goes out of scope, so the first connect
// finds nothing listening. This produces one failure line and the "retrying" state. A new server
// on the same port is then reached without another connect command.
TEST_F(ObsClientFakeTest, ConnectsWhenObsStartsAfterTheAgent) {
  std::uint16_t port = 0;
  {
    FakeWebSocketServer not_yet{io.get_executor(), [](FakeWebSocketPeer&) -> asio::awaitable<void> { co_return; }};
    port = not_yet.port();
  }
  start_client();
  connect_to(port);
  ASSERT_TRUE(run_until([&] { return lines().size() == 1; }));
  EXPECT_EQ(states.back(), "retrying");

  bool gone = false;
  FakeWebSocketServer obs{io.get_executor(), [&](FakeWebSocketPeer& peer) { return greet_and_stay(peer, gone); },
                          FakeWebSocketServer::UpgradeDecision{}, std::nullopt, port};
  ASSERT_TRUE(run_until([&] { return statuses.size() == 1; }));
  EXPECT_EQ(statuses, std::vector<std::string>{connected});
  gone = true;
}

// A binary frame after a request ends the connection. The pending answer is cleared, and the link
// connects a second time by itself.
TEST_F(ObsClientFakeTest, ANonTextMessageEndsTheConnectionAndTheLinkComesBack) {
  int connections = 0;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    ++connections;
    co_await greet(peer);
    co_await peer.receive_text();
    co_await peer.send_binary("\x01\x02");
    co_await pause(10s);
  }};
  start_client();
  connect_to(server.port());
  ASSERT_TRUE(run_until([&] { return statuses.size() == 1; }));
  request("GetVersion", "never answered");

  ASSERT_TRUE(run_until([&] { return statuses.size() == 3; }));
  EXPECT_EQ(statuses, (std::vector<std::string>{connected, disconnected, connected}));
  EXPECT_TRUE(pending->empty());
  EXPECT_EQ(connections, 2);
}

// The first connection sends close code 1001 and never drops the socket. The link still treats it
// as ended and reconnects, and the second connection stays up until `gone`.
TEST_F(ObsClientFakeTest, ACloseFrameFromAnObsThatNeverHangsUpEndsTheConnectionAndTheLinkComesBack) {
  int connections = 0;
  bool gone = false;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    // Later connections only greet and stay, so the close is sent once.
    if (++connections > 1) co_return co_await greet_and_stay(peer, gone);
    co_await greet(peer);
    co_await peer.close_and_hold(1001);
  }};
  start_client();
  connect_to(server.port());

  ASSERT_TRUE(run_until([&] { return statuses.size() == 3; }));
  EXPECT_EQ(statuses, (std::vector<std::string>{connected, disconnected, connected}));
  EXPECT_EQ(connections, 2);
  gone = true;
}

// A Disconnect command with an answer pending sends a close frame. It reports disconnected, clears
// the pending answer and leaves the link idle. No upgrade follows within 1.2 s.
TEST_F(ObsClientFakeTest, DisconnectBetweenRequestAndAnswerClosesAndDropsTheAnswer) {
  bool close_frame_seen = false;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await greet(peer);
    co_await peer.receive_text();
    close_frame_seen = co_await peer.wait_for_close();
  }};
  start_client();
  connect_to(server.port());
  ASSERT_TRUE(run_until([&] { return statuses.size() == 1; }));
  request("GetVersion", "dropped");
  ASSERT_TRUE(run_until([&] { return !pending->empty(); }));

  command(obs_command::Disconnect{});

  // `wait_for_close` yields true only when a close frame arrived, so this checks that the link
  // closed properly.
  ASSERT_TRUE(run_until([&] { return close_frame_seen; }));
  EXPECT_EQ(statuses, (std::vector<std::string>{connected, disconnected}));
  EXPECT_TRUE(pending->empty());
  run_for(3 * std::chrono::milliseconds{400});
  EXPECT_EQ(server.requests().size(), 1u) << "no retry after a disconnect";
  EXPECT_EQ(states.back(), "idle");
}

// Each request gets one activity entry. Before connecting it is not_connected. c-1 is answered and
// c-2 failed, because its answer carries result false with code 600. The id-less GetStats is
// answered. c-4 is unanswered and ends as not_connected at the disconnect. `bytes_out` equals the
// size of the answer text OBS sent.
TEST_F(ObsClientFakeTest, TellsTheActivityLogWhatBecameOfEachRequest) {
  std::vector<std::size_t> answer_sizes;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await greet(peer);
    // `number` counts received requests from 1, so 4 is c-4, which is skipped.
    for (int number = 1; auto text = co_await peer.receive_text(); ++number) {
      if (number == 4) continue;  // never answered
      json answer = json::parse(response_to(*text, json{{"scenes", json::array()}}));
      if (number == 2) answer["d"]["requestStatus"] = {{"result", false}, {"code", 600}, {"comment", "No source"}};
      answer_sizes.push_back(answer.dump().size());
      co_await peer.send_text(answer.dump());
    }
  }};
  start_client();
  logged_request("GetVersion", "before any connection");
  // The test waits for the first entry to settle before connecting, so it is recorded as not
  // connected.
  ASSERT_TRUE(run_until([&] { return activity.entries().back().outcome != ActivityOutcome::pending; }));
  connect_to(server.port());
  ASSERT_TRUE(run_until([&] { return !statuses.empty(); }));

  logged_request("GetSceneList", "c-1");
  logged_request("SetCurrentProgramScene", "c-2");
  logged_request("GetStats", std::nullopt);
  logged_request("GetVersion", "c-4");
  // Only c-1 and c-2 both carry an id and receive an answer, so two responses come back.
  ASSERT_EQ(received_responses(2).size(), 2u);
  // The server has then written its third answer, and the GetStats entry at index 3 has left
  // pending.
  ASSERT_TRUE(run_until([&] { return answer_sizes.size() == 3 && activity.entries()[3].outcome != ActivityOutcome::pending; }));
  command(obs_command::Disconnect{});
  ASSERT_TRUE(run_until([&] { return statuses.size() == 2; }));

  const auto entries = activity.entries();
  ASSERT_EQ(entries.size(), 5u);
  const ActivityOutcome outcomes[] = {ActivityOutcome::not_connected, ActivityOutcome::answered, ActivityOutcome::failed,
                                      ActivityOutcome::answered, ActivityOutcome::not_connected};
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].outcome, outcomes[i]) << entries[i].request_type;
  for (std::size_t answered = 1; answered <= 3; ++answered) {
    EXPECT_EQ(entries[answered].bytes_out, answer_sizes[answered - 1]);
    ASSERT_TRUE(entries[answered].obs_time.has_value());
  }
  EXPECT_FALSE(entries[4].obs_time.has_value()) << "the connection ended before OBS answered";
}

// All four requests pass at full control and sit queued. Then the level drops to watch_only before
// the loop runs. The three that watch_only refuses never reach OBS and each get a Relay line.
// Those with ids are answered with null data. GetVersion still goes through.
TEST_F(ObsClientFakeTest, RequestsQueuedBeforeTheLevelWasNarrowedAreRefusedAsTheRelayRefusesThem) {
  std::vector<std::string> written;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await greet(peer);
    while (auto text = co_await peer.receive_text()) {
      written.push_back(json::parse(*text)["d"]["requestType"].get<std::string>());
      co_await peer.send_text(response_to(*text, json{{"obsVersion", "29.0.2"}}));
    }
  }};
  start_client();
  connect_to(server.port());
  ASSERT_TRUE(run_until([&] { return !statuses.empty(); }));

  // Passed at full control and queued; the loop does not run, so the link takes every one of them
  // only once the level is narrowed.
  logged_request("GetStreamServiceSettings", "c-1");
  logged_request("SetCurrentProgramScene", "c-2");
  logged_request("TriggerHotkeyByName", std::nullopt);
  logged_request("GetVersion", "c-4");
  ASSERT_TRUE(permission.change(PermissionLevel::watch_only));

  auto answers = received_responses(3);
  // The answers are sorted by correlation id, so the comparison does not depend on the order they
  // come back in.
  std::sort(answers.begin(), answers.end(),
            [](const ObsResponse& a, const ObsResponse& b) { return a.correlation_id < b.correlation_id; });
  EXPECT_EQ(answers, (std::vector<ObsResponse>{ObsResponse{"c-1", nullptr}, ObsResponse{"c-2", nullptr},
                                               ObsResponse{"c-4", {{"obsVersion", "29.0.2"}}}}));
  EXPECT_EQ(written, std::vector<std::string>{"GetVersion"});
  EXPECT_EQ(lines(),
            (std::vector<std::string>{
                "out: [OBS] connected, rpcVersion=1",
                R"(out: [Relay] refused at the permission level watch_only, not sent to OBS: GetStreamServiceSettings (correlationId=Some("c-1")))",
                R"(out: [Relay] refused at the permission level watch_only, not sent to OBS: SetCurrentProgramScene (correlationId=Some("c-2")))",
                "out: [Relay] refused at the permission level watch_only, not sent to OBS: TriggerHotkeyByName (correlationId=None)"}));
  const auto entries = activity.entries();
  ASSERT_EQ(entries.size(), 4u);
  const ActivityOutcome outcomes[] = {ActivityOutcome::refused, ActivityOutcome::refused, ActivityOutcome::refused,
                                      ActivityOutcome::answered};
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].outcome, outcomes[i]) << entries[i].request_type;
}

// A second connect closes the first connection with a close frame and opens a new one. The
// statuses run connected, disconnected, connected.
TEST_F(ObsClientFakeTest, ConnectWhileConnectedClosesTheOldConnectionAndOpensANewOne) {
  int connections = 0;
  bool old_one_closed = false;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    const int number = ++connections;
    co_await greet(peer);
    const bool closed = co_await peer.wait_for_close();
    if (number == 1) old_one_closed = closed;
  }};
  start_client();
  connect_to(server.port());
  ASSERT_TRUE(run_until([&] { return statuses.size() == 1; }));

  connect_to(server.port());

  ASSERT_TRUE(run_until([&] { return statuses.size() == 3 && old_one_closed; }));
  EXPECT_EQ(statuses, (std::vector<std::string>{connected, disconnected, connected}));
  EXPECT_EQ(connections, 2);
}

// A Disconnect with no connection still reports disconnected once.
TEST_F(ObsClientFakeTest, DisconnectWhileIdleStillReportsDisconnected) {
  start_client();
  command(obs_command::Disconnect{});

  ASSERT_TRUE(run_until([&] { return !statuses.empty(); }));
  EXPECT_EQ(statuses, std::vector<std::string>{disconnected});
}

TEST_F(ObsClientFakeTest, AnInvalidAddressIsWrittenOnceWhileTheLinkKeepsTrying) {
  start_client();
  command(obs_command::Connect{"::1", 4455, ""});
  // Each attempt and each wait adds a state, so six states mean three attempts with one line
  // between them.
  ASSERT_TRUE(run_until([&] { return states.size() >= 6; })) << "three attempts, three waits";

  const auto written = lines();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].rfind("err: [OBS] connect failed: invalid URL ws://::1:4455", 0), 0u) << written[0];
  EXPECT_TRUE(statuses.empty());
}

// Each request gets its own drop line, with the newline shown as "\n". Answers without data go to
// "a" and "b" only, since "NobodyWaits" has no correlation id.
TEST_F(ObsClientFakeTest, RequestsWhileDisconnectedAreDroppedAtOnceWithALineAndAnsweredWithoutData) {
  start_client();
  request("GetVersion", "a");
  request("Bad\nType", "b");
  request("NobodyWaits", std::nullopt);

  ASSERT_TRUE(run_until([&] { return lines().size() == 3; }));
  EXPECT_EQ(lines(), (std::vector<std::string>{"err: [OBS] not connected, request dropped: GetVersion",
                                               "err: [OBS] not connected, request dropped: Bad\\nType",
                                               "err: [OBS] not connected, request dropped: NobodyWaits"}));
  EXPECT_TRUE(pending->empty());
  // The backend is not left waiting for answers that cannot come.
  const auto answers = received_responses(2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].correlation_id, "a");
  EXPECT_EQ(answers[1].correlation_id, "b");
  EXPECT_TRUE(answers[0].response_data.is_null() && answers[1].response_data.is_null());
}

// A request with enough data to fill the socket's buffers quickly once OBS stops reading.
obs_command::Request large_request(std::string correlation_id) {
  return obs_command::Request{ObsRequest{"SetInputSettings", std::move(correlation_id),
                                         json{{"text", std::string(512 * 1024, 'x')}}}};
}

// The server greets and then never reads. The writes back up until the write deadline ends the
// connection, requests beyond the write queue are dropped with a line, and the link reconnects.
TEST_F(ObsClientFakeTest, AnObsThatStopsReadingIsDroppedAfterTheWriteDeadlineAndTriedAgain) {
  int connections = 0;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    ++connections;
    co_await greet(peer);
    co_await pause(10s);  // hung: never reads again
  }};
  start_client();
  connect_to(server.port());
  ASSERT_TRUE(run_until([&] { return statuses.size() == 1; }));
  for (int i = 0; i < 40; ++i) command(large_request("c" + std::to_string(i)));

  ASSERT_TRUE(run_until([&] { return statuses.size() == 3; }));
  EXPECT_EQ(statuses, (std::vector<std::string>{connected, disconnected, connected}));
  EXPECT_EQ(connections, 2);
  const auto written = lines();
  EXPECT_NE(std::find(written.begin(), written.end(), "err: [OBS] OBS is not reading, request dropped: SetInputSettings"),
            written.end())
      << "requests beyond the write queue are dropped, not held";
}

TEST_F(ObsClientFakeTest, DisconnectIsHandledAtOnceWhileWritesAreStuck) {
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    co_await greet(peer);
    co_await pause(10s);
  }};
  // With a 30 s allowance the write deadline cannot fire within the 10 s limit checked below.
  timings.write_deadline.allowance = 30s;  // only the disconnect can end this
  start_client();
  connect_to(server.port());
  ASSERT_TRUE(run_until([&] { return statuses.size() == 1; }));
  for (int i = 0; i < 40; ++i) command(large_request("c" + std::to_string(i)));
  // This gives the large writes time to fill the socket buffers and get stuck.
  run_for(200ms);

  command(obs_command::Disconnect{});
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(run_until([&] { return statuses.size() == 2; }));
  // A hang guard, not a speed figure: stuck writes would hold the command for 30 s.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
  EXPECT_EQ(states.back(), "idle");
}

TEST_F(ObsClientFakeTest, AMessageOverTheLimitEndsTheConnectionWithALineAndTheLinkRecovers) {
  int connections = 0;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
    const int number = ++connections;
    co_await greet(peer);
    // Only the first connection gets a message one byte over `obs_message_max`, so the reconnected
    // link stays up.
    if (number == 1) co_await peer.send_text(std::string(obs_message_max + 1, ' '));
    co_await pause(10s);
  }};
  start_client();
  connect_to(server.port());

  // Three statuses mean the oversized message ended the link and it connected again.
  ASSERT_TRUE(run_until([&] { return statuses.size() == 3; }));
  const auto written = lines();
  EXPECT_NE(std::find(written.begin(), written.end(), "err: [OBS] message over 64 MiB dropped; reconnecting"),
            written.end())
      << ::testing::PrintToString(written);
}

}  // namespace
}  // namespace vornix
