// The WebSocket connection both links use, against scripted servers on the loopback, plain and TLS:
// what opening, reading, writing and closing answer for each thing a server may do.

#include "link/websocket_connection.hpp"

#include "integration/throwaway_secret.hpp"
#include "support/case_names.hpp"
#include "support/environment_override.hpp"
#include "support/fake_websocket_server.hpp"
#include "support/loop_test.hpp"
#include "support/loopback_port.hpp"
#include "support/running_tinyproxy.hpp"
#include "support/run_coroutine.hpp"
#include "support/test_certificate.hpp"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using testing::FakeWebSocketPeer;
using testing::FakeWebSocketServer;
using Script = FakeWebSocketServer::Script;
namespace asio = boost::asio;

WebSocketTarget loopback(std::uint16_t port, bool tls = false) {
  WebSocketTarget target;
  target.tls = tls;
  target.host = "127.0.0.1";
  target.port = std::to_string(port);
  target.host_header = "127.0.0.1:" + target.port;
  return target;
}

// The usual tail of a server script: it keeps the peer's side open until the client's Close or
// hang-up, so whatever a test sees comes from its own steps and not from the server ending.
asio::awaitable<void> hold(FakeWebSocketPeer& peer) { co_await peer.wait_for_close(); }

// The message read, or why there was none, in a form a failed expectation shows.
std::string text_of(const ReadResult& result) {
  // Lets an EXPECT_EQ on text print the reason a read ended instead of hiding it, so a failed
  // comparison shows, for example, "(no message: write timed out)".
  return result ? *result : "(no message: " + result.error().description + ")";
}

class WebSocketConnectionTest : public testing::LoopTest {
 protected:
  // Drives the open coroutine to its end on the test's io_context and hands back the whole
  // variant, so a test can check which of connected, declined or failed came out.
  WebSocketConnection::Opened open(const WebSocketTarget& target, asio::ssl::context* tls = nullptr) {
    return testing::run_coroutine(io, WebSocketConnection::open(io.get_executor(), target, limits, tls));
  }

  // Yields nullptr for every outcome but a connection, which tests then catch with ASSERT_NE;
  // stay_open is called only on a connection that opened, before any send or read.
  std::shared_ptr<WebSocketConnection> open_ready(const WebSocketTarget& target, asio::ssl::context* tls = nullptr) {
    auto opened = open(target, tls);
    auto* connection = std::get_if<std::shared_ptr<WebSocketConnection>>(&opened);
    if (!connection) return nullptr;
    (*connection)->stay_open();
    return *connection;
  }

  // Runs one read to completion on the loop; each call takes the next message or the reason there
  // is none.
  ReadResult read(WebSocketConnection& connection) { return testing::run_coroutine(io, connection.read()); }

  // The 1024-byte message limit is what the exact-limit and the 1025-byte cases below lean on, and
  // the 200 ms close limit bounds the wait when a server sends Close but keeps TCP open.
  ConnectionLimits limits{.open_limit = 5s, .message_max = 1024, .close_limit = 200ms};
};

TEST_F(WebSocketConnectionTest, AnUpgradeTheServerRefusesIsDeclinedWithItsStatus) {
  for (const unsigned status : {401u, 403u, 404u}) {
    // The third argument answers every upgrade request with this status, so the server refuses the
    // handshake and the client should report that very status back.
    FakeWebSocketServer server{io.get_executor(), hold, [status](const auto&) { return std::optional{status}; }};
    const auto opened = open(loopback(server.port()));
    const auto* declined = std::get_if<OpenDeclined>(&opened);
    ASSERT_NE(declined, nullptr) << status;
    EXPECT_EQ(declined->status, status);
  }
}

TEST_F(WebSocketConnectionTest, APortNobodyListensOnFailsWithTheReason) {
  std::uint16_t port = 0;
  { port = FakeWebSocketServer{io.get_executor(), hold}.port(); }
  const auto opened = open(loopback(port));
  const auto* failed = std::get_if<OpenFailed>(&opened);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->description, "Connection refused");
}

TEST_F(WebSocketConnectionTest, OverTlsCarriesTheTargetsHeadersAndMessagesInOrder) {
  const testing::TestCertificate certificate;
  // Both overrides live until the end of the test, so the client context made further down picks
  // up the test certificate as the one to trust.
  const testing::EnvironmentOverride trusted{"SSL_CERT_FILE", certificate.certificate().string()};
  const testing::EnvironmentOverride no_trusted_folder{"SSL_CERT_DIR", std::nullopt};
  // A hundred sends in a row, with no read between them, check that queued messages leave in the
  // order they were sent.
  constexpr int message_count = 100;
  std::vector<std::string> received;
  FakeWebSocketServer server{io.get_executor(),
                             [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
                               for (int index = 0; index < message_count; ++index) {
                                 auto text = co_await peer.receive_text();
                                 // If a receive fails the script stops early, so received comes up
                                 // short and the comparison with sent fails instead of hanging.
                                 if (!text) co_return;
                                 received.push_back(*text);
                               }
                               co_await peer.send_text("done");
                               co_await hold(peer);
                             },
                             {}, testing::TlsIdentity{certificate.certificate(), certificate.private_key()}};
  auto target = loopback(server.port(), true);
  target.path = "/relay?agent=1";
  target.headers = {{"Authorization", "Bearer t"}};
  const auto tls = make_tls_client_context();
  const auto connection = open_ready(target, tls.get());
  ASSERT_NE(connection, nullptr);

  std::vector<std::string> sent;
  for (int index = 0; index < message_count; ++index) {
    sent.push_back("message " + std::to_string(index));
    ASSERT_TRUE(connection->send(sent.back()));
  }

  // The server sends "done" only after all hundred receives, so once this read returns, received
  // is complete and can be compared.
  EXPECT_EQ(text_of(read(*connection)), "done");
  EXPECT_EQ(received, sent);
  // Header names are looked up in lower case, as the fake server records them.
  const auto request = server.requests().at(0);
  EXPECT_EQ(request.target, "/relay?agent=1");
  EXPECT_EQ(request.headers.at("authorization"), "Bearer t");
  EXPECT_EQ(request.headers.at("host"), target.host_header);
  // The connection adds no User-Agent of its own; only the target's headers and Host go out.
  EXPECT_FALSE(request.headers.contains("user-agent"));
}

TEST_F(WebSocketConnectionTest, TunnelsThroughAnHttpProxyAndTellsWhenItRefuses) {
  const testing::TestCertificate certificate;
  const testing::EnvironmentOverride trusted{"SSL_CERT_FILE", certificate.certificate().string()};
  const testing::EnvironmentOverride no_trusted_folder{"SSL_CERT_DIR", std::nullopt};
  FakeWebSocketServer server{io.get_executor(),
                             [](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
                               if (auto text = co_await peer.receive_text()) co_await peer.send_text("echo " + *text);
                               co_await hold(peer);
                             },
                             {}, testing::TlsIdentity{certificate.certificate(), certificate.private_key()}};
  const std::string password = testing::throwaway_secret();
  const auto proxy_port = testing::free_loopback_port();
  // Tinyproxy is started to require the user "streamer" with a password made fresh for this run.
  testing::RunningTinyproxy proxy{"127.0.0.1", proxy_port, "streamer " + password};
  ASSERT_TRUE(proxy.ready());
  auto target = loopback(server.port(), true);
  target.proxy = Proxy{.scheme = "http",
                       .host = "127.0.0.1",
                       .port = std::to_string(proxy_port),
                       .credentials = ProxyCredentials{"streamer", password}};
  const auto tls = make_tls_client_context();

  // TLS and the upgrade run inside the tunnel, end to end with the server.
  const auto connection = open_ready(target, tls.get());
  ASSERT_NE(connection, nullptr) << proxy.log();
  ASSERT_TRUE(connection->send("through"));
  EXPECT_EQ(text_of(read(*connection)), "echo through");
  // The CONNECT line in the proxy's log for the server's port shows the connection went through
  // the tunnel and not straight to the server.
  EXPECT_NE(proxy.log().find("CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1"), std::string::npos)
      << proxy.log();

  // Asked without credentials (a wrong password tinyproxy answers 401).
  target.proxy->credentials.reset();
  const auto refused = open(target, tls.get());
  const auto* refusal = std::get_if<TunnelRefused>(&refused);
  ASSERT_NE(refusal, nullptr);
  // The refusal names the proxy as host:port, so a user can tell which proxy said no.
  EXPECT_EQ(refusal->proxy, "127.0.0.1:" + std::to_string(proxy_port));
  EXPECT_EQ(refusal->description, "407 Proxy Authentication Required");

  // Same target, still without credentials, but a scheme other than HTTP: the open fails with a
  // description that names the proxy and the scheme.
  target.proxy->scheme = "socks5";
  const auto unsupported = open(target, tls.get());
  ASSERT_TRUE(std::holds_alternative<OpenFailed>(unsupported));
  EXPECT_EQ(std::get<OpenFailed>(unsupported).description,
            "the proxy at 127.0.0.1:" + std::to_string(proxy_port) +
                ": a socks5 proxy, and connections go through HTTP proxies only");
}

TEST_F(WebSocketConnectionTest, AWssTargetWithoutTlsSettingsFailsBeforeConnecting) {
  FakeWebSocketServer server{io.get_executor(), hold};
  const auto opened = open(loopback(server.port(), true));
  ASSERT_TRUE(std::holds_alternative<OpenFailed>(opened));
  // No upgrade request reached the server, showing the failure came before any connection was
  // made.
  EXPECT_TRUE(server.requests().empty());
}

// One way a server can end a read: name becomes the test's name, play is the server's script, and
// close_code stays empty wherever no close code is expected, as for a Close without a code or a
// binary message.
struct ReadEndCase {
  const char* name;
  std::function<asio::awaitable<void>(FakeWebSocketPeer&)> play;
  ReadEnd::Kind kind;
  std::optional<std::uint16_t> close_code = std::nullopt;
};

class WebSocketReadEndTest : public WebSocketConnectionTest, public ::testing::WithParamInterface<ReadEndCase> {};

TEST_P(WebSocketReadEndTest, EndsTheReadWithWhatTheServerDid) {
  const ReadEndCase& read_end = GetParam();
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
                               // Play runs first, then the peer holds, so the read ends only
                               // because of what play did.
                               co_await read_end.play(peer);
                               co_await hold(peer);
                             }};
  const auto connection = open_ready(loopback(server.port()));
  ASSERT_NE(connection, nullptr);

  const ReadResult result = read(*connection);

  // The streamed *result is only evaluated when the assertion fails, that is, when a message did
  // arrive, so it is never read from an error.
  ASSERT_FALSE(result.has_value()) << *result;
  EXPECT_EQ(result.error().kind, read_end.kind) << result.error().description;
  EXPECT_EQ(result.error().close_code, read_end.close_code);
}

// Each case name is used as the test's parameter name, so a failure says which server behaviour
// broke.
INSTANTIATE_TEST_SUITE_P(
    WhatTheServerDid, WebSocketReadEndTest,
    ::testing::Values(
        ReadEndCase{"closes_with_a_code", [](auto& peer) { return peer.close(4009); }, ReadEnd::Kind::closed, 4009},
        // The server keeps TCP open after its Close: the close limit ends the wait.
        ReadEndCase{"closes_and_holds", [](auto& peer) { return peer.close_and_hold(1001); }, ReadEnd::Kind::closed,
                    1001},
        ReadEndCase{"closes_without_a_code_and_holds", [](auto& peer) { return peer.close_and_hold(0); },
                    ReadEnd::Kind::closed},
        ReadEndCase{"sends_a_message_over_the_limit",
                    [](auto& peer) { return peer.send_text(std::string(1025, 'x')); }, ReadEnd::Kind::too_large},
        ReadEndCase{"sends_binary", [](auto& peer) { return peer.send_binary("\x01"); }, ReadEnd::Kind::not_text},
        ReadEndCase{"hangs_up", [](auto& peer) -> asio::awaitable<void> {
                      // Drops TCP with no Close frame at all, so the read ends as a plain failure
                      // and not as a close.
                      peer.drop();
                      co_return;
                    },
                    ReadEnd::Kind::failed}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST_F(WebSocketConnectionTest, AMessageOfExactlyTheLimitAndTheTextAfterABinaryMessageAreRead) {
  FakeWebSocketServer server{io.get_executor(), [](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
                               co_await peer.send_text(std::string(1024, 'x'));
                               co_await peer.send_binary("\x01");
                               co_await peer.send_text("after");
                               co_await hold(peer);
                             }};
  const auto connection = open_ready(loopback(server.port()));
  ASSERT_NE(connection, nullptr);

  EXPECT_EQ(text_of(read(*connection)), std::string(1024, 'x'));
  // A binary message ends just this read with not_text; the connection stays usable, as the next
  // read shows.
  EXPECT_EQ(read(*connection).error().kind, ReadEnd::Kind::not_text);
  EXPECT_EQ(text_of(read(*connection)), "after");
}

TEST_F(WebSocketConnectionTest, APeerThatAnswersThePingKeepsTheConnectionAndASilentOneLosesIt) {
  // A peer that reads answers pings underneath; one that never reads cannot.
  FakeWebSocketServer answering{io.get_executor(), [](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
                                  while (auto text = co_await peer.receive_text()) {
                                    co_await peer.send_text("echo " + *text);
                                  }
                                }};
  FakeWebSocketServer silent{io.get_executor(), [](FakeWebSocketPeer&) -> asio::awaitable<void> {
                               // An hour-long timer keeps the peer alive without ever reading, so
                               // a ping sent to it goes unanswered.
                               asio::steady_timer never{co_await asio::this_coro::executor, 1h};
                               co_await never.async_wait(asio::as_tuple(asio::use_awaitable));
                             }};
  const auto alive = open_ready(loopback(answering.port()));
  const auto dead = open_ready(loopback(silent.port()));
  ASSERT_NE(alive, nullptr);
  ASSERT_NE(dead, nullptr);

  // The ping goes first, so its answer comes before the echo, while the connection's reader
  // reads, as a link's always does.
  alive->prove_alive(300ms);
  ASSERT_TRUE(alive->send("hello"));
  // Both proofs run out after 300 ms; only the one whose peer reads gets its pong back in time.
  dead->prove_alive(300ms);
  EXPECT_EQ(text_of(read(*alive)), "echo hello");
  const ReadResult lost = read(*dead);
  ASSERT_FALSE(lost.has_value());
  // An unanswered ping ends the read with its own kind, and the description carries the limit,
  // here 300 ms.
  EXPECT_EQ(lost.error().kind, ReadEnd::Kind::unanswered);
  EXPECT_EQ(lost.error().description, "no answer to a ping within 300 ms");

  // By now the live connection's proof would have run out too: it was answered.
  ASSERT_TRUE(alive->send("still there"));
  EXPECT_EQ(text_of(read(*alive)), "echo still there");
}

TEST_F(WebSocketConnectionTest, APeerThatStopsReadingFillsTheQueueAndTheWriteDeadlineDropsTheConnection) {
  // With a slowest rate of 2^40 bytes per second, about a terabyte, the 300 ms allowance is what
  // decides when the stalled write is given up.
  limits.write_deadline = WriteDeadline{.allowance = 300ms, .slowest_bytes_per_second = std::size_t{1} << 40};
  // Two queued messages at most: with the stalled write under way, the two sends after it are
  // taken and a third is refused.
  limits.queued_messages_max = 2;
  limits.queued_bytes_max = 1;
  FakeWebSocketServer server{io.get_executor(), [](FakeWebSocketPeer&) -> asio::awaitable<void> {
                               asio::steady_timer never{co_await asio::this_coro::executor, 1h};
                               co_await never.async_wait(asio::as_tuple(asio::use_awaitable));
                             }};
  const auto connection = open_ready(loopback(server.port()));
  ASSERT_NE(connection, nullptr);

  // Far more than the buffers of a loopback connection hold: the write under way stalls.
  EXPECT_TRUE(connection->send(std::string(std::size_t{16} << 20, 'x')));
  EXPECT_TRUE(connection->send("queued 1"));
  EXPECT_TRUE(connection->send("queued 2"));
  EXPECT_FALSE(connection->send("no room"));

  const ReadResult result = read(*connection);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ReadEnd::Kind::failed);
  EXPECT_EQ(result.error().description, "write timed out");
  // Once the write deadline has dropped the connection, every further send is refused.
  EXPECT_FALSE(connection->send("after the end"));
}

TEST_F(WebSocketConnectionTest, CloseSendsACloseFrameAndTakesNoMoreMessages) {
  std::optional<bool> close_frame_arrived;
  std::vector<std::string> received;
  FakeWebSocketServer server{io.get_executor(), [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
                               if (auto text = co_await peer.receive_text()) received.push_back(*text);
                               close_frame_arrived = co_await peer.wait_for_close();
                             }};
  const auto connection = open_ready(loopback(server.port()));
  ASSERT_NE(connection, nullptr);

  ASSERT_TRUE(connection->send("before"));
  // Close is started here and not awaited; from this point on, send refuses messages.
  connection->close(websocket_close_normal);

  EXPECT_FALSE(connection->send("after"));
  // Runs the loop until the server's script has seen the Close, or the wait gives up.
  ASSERT_TRUE(run_until([&] { return close_frame_arrived.has_value(); }));
  EXPECT_TRUE(*close_frame_arrived);
  // Only the message sent before close arrived; "after" never left the client.
  EXPECT_EQ(received, std::vector<std::string>{"before"});
}

}  // namespace
}  // namespace vornix
