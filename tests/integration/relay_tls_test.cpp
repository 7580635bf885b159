// The relay link over wss against a local server whose certificate was made for the test: refused
// until its authority is trusted through the standard OpenSSL environment (read when the link
// makes its TLS settings, at its start), and refused for a certificate of another host even then.

#include "relay_client/relay_client.hpp"

#include "integration/relay_link_harness.hpp"
#include "support/environment_override.hpp"
#include "support/fake_websocket_server.hpp"
#include "support/test_certificate.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vornix {
namespace {

using testing::EnvironmentOverride;
using testing::FakeWebSocketPeer;
using testing::FakeWebSocketServer;
using testing::TestCertificate;
using testing::TlsIdentity;
using testing::relay_up;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace asio = boost::asio;

// Each test runs a FakeWebSocketServer that presents a TLS identity, starts the client and sends
// one Connect, then reads the outcome from the timeline. Both the client and the server run on the
// same loop, which the test thread drives through run_until.
class RelayTlsTest : public testing::RelayLinkHarness {
 protected:
  // What a server plays to a client that should never get this far.
  static asio::awaitable<void> hold(FakeWebSocketPeer& peer) { co_await peer.wait_for_close(); }

  std::string wss_url(std::uint16_t port) const { return "wss://127.0.0.1:" + std::to_string(port); }

  // The first attempt's failure line.
  std::string first_failure() {
    // The first entry is the "connecting to" line and the second is the attempt's outcome. If the
    // wait times out, the whole list is printed instead, so the failed expectation shows what was
    // actually written.
    EXPECT_TRUE(run_until([&] { return timeline.entries().size() >= 2; }));
    const auto entries = timeline.entries();
    return entries.size() >= 2 ? entries[1] : ::testing::PrintToString(entries);
  }

  // Only what a test names is trusted.
  EnvironmentOverride no_trusted_folder{"SSL_CERT_DIR", std::nullopt};
  TestCertificate certificate;  // for 127.0.0.1
};

TEST_F(RelayTlsTest, RefusesAServerWhoseAuthorityIsNotTrusted) {
  // With SSL_CERT_FILE unset as well, only the default system store is consulted. The test's own
  // authority is not in that store.
  const EnvironmentOverride system_store_only{"SSL_CERT_FILE", std::nullopt};
  FakeWebSocketServer server{io.get_executor(), hold, {},
                             TlsIdentity{certificate.certificate(), certificate.private_key()}};
  start_client();
  connect_to(wss_url(server.port()));

  const std::string failure = first_failure();

  EXPECT_THAT(failure, StartsWith("err: [Relay] connect failed: "));
  EXPECT_THAT(failure, HasSubstr("certificate verify failed"));
  // The handshake fails before the HTTP upgrade is sent, so the server records no request, and the
  // bearer token never crosses the wire.
  EXPECT_TRUE(server.requests().empty()) << "the token never left";
  EXPECT_EQ(timeline.count(relay_up), 0u);
}

TEST_F(RelayTlsTest, ConnectsOnceTheAuthorityIsTrustedThroughTheOpenSslEnvironment) {
  // The override is created before start_client, so it is already in place when the link builds
  // its TLS settings.
  const EnvironmentOverride trusted{"SSL_CERT_FILE", certificate.certificate().string()};
  std::optional<std::string> answer;
  FakeWebSocketServer server{io.get_executor(),
                             [&](FakeWebSocketPeer& peer) -> asio::awaitable<void> {
                               // The client answers a ping with a pong. The first text it sends is
                               // its OBS state, so the pong is the second text the server
                               // receives.
                               co_await peer.send_text(R"({"type":"ping"})");
                               co_await peer.receive_text();  // the OBS state, which comes first
                               answer = co_await peer.receive_text();
                               co_await peer.wait_for_close();
                             },
                             {}, TlsIdentity{certificate.certificate(), certificate.private_key()}};
  start_client();
  connect_to(wss_url(server.port()), "tls-token");

  ASSERT_TRUE(run_until([&] { return answer.has_value(); }));
  EXPECT_EQ(answer, R"({"type":"pong"})");
  // Exactly the three entries of one successful attempt are present, with no failure or retry
  // lines between them.
  EXPECT_EQ(timeline.entries(), connection_opened(wss_url(server.port())));
  const auto request = server.requests().at(0);
  EXPECT_EQ(request.target, "/user/obs-agent/relay");
  EXPECT_EQ(request.headers.at("authorization"), "Bearer tls-token");
  EXPECT_EQ(request.headers.at("host"), "127.0.0.1:" + std::to_string(server.port()));
}

TEST_F(RelayTlsTest, NamesTheHostItExpectsForTls) {
  // The certificate names only localhost. The connection still goes to the loopback, but the
  // client must send localhost as the TLS server name for the handshake to pass.
  const TestCertificate named{"DNS:localhost"};
  const EnvironmentOverride trusted{"SSL_CERT_FILE", named.certificate().string()};
  FakeWebSocketServer server{io.get_executor(), hold, {},
                             TlsIdentity{named.certificate(), named.private_key()}};
  start_client();
  connect_to("wss://localhost:" + std::to_string(server.port()));

  // relay_up appears only after the handshake has accepted the localhost certificate.
  ASSERT_TRUE(run_until_entry(relay_up));
  const auto request = server.requests().at(0);
  EXPECT_EQ(request.server_name, "localhost");
  EXPECT_EQ(request.headers.at("host"), "localhost:" + std::to_string(server.port()));
}

TEST_F(RelayTlsTest, RefusesATrustedCertificateMadeForAnotherHost) {
  // The authority is trusted, but the certificate's only name differs from 127.0.0.1. The host
  // check alone refuses it, before any request is made.
  const TestCertificate elsewhere{"DNS:backend.example"};
  const EnvironmentOverride trusted{"SSL_CERT_FILE", elsewhere.certificate().string()};
  FakeWebSocketServer impostor{io.get_executor(), hold, {},
                               TlsIdentity{elsewhere.certificate(), elsewhere.private_key()}};
  start_client();
  connect_to(wss_url(impostor.port()));

  const std::string failure = first_failure();

  EXPECT_THAT(failure, StartsWith("err: [Relay] connect failed: "));
  EXPECT_TRUE(impostor.requests().empty());
  EXPECT_EQ(timeline.count(relay_up), 0u);
}

}  // namespace
}  // namespace vornix
