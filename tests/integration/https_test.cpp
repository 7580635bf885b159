// A login over HTTPS against a local server whose certificate was made for the test: refused
// until its authority is trusted, through the standard OpenSSL environment and never by turning
// verification off.

#include "backend/backend_session.hpp"

#include "integration/throwaway_secret.hpp"
#include "support/environment_override.hpp"
#include "support/recording_diagnostics.hpp"
#include "support/run_coroutine.hpp"
#include "support/scripted_http_server.hpp"
#include "support/test_certificate.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::EnvironmentOverride;

// Each test gets a server that presents a freshly made certificate and key, and a session that
// logs in through a client with a 10-second limit.
class HttpsTest : public ::testing::Test {
 protected:
  // The URL is stored in wss form with the server's port. The errors below show the session turns
  // it into https with the path /user/auth/login.
  Result<TokenPair> log_in_at(const testing::ScriptedHttpServer& backend) {
    const std::string stored_url = "wss://127.0.0.1:" + std::to_string(backend.port());
    return testing::run_coroutine(io, session.login(stored_url, "user@example.com", password), 30s);
  }

  // Only what a test names is trusted.
  EnvironmentOverride no_trusted_folder{"SSL_CERT_DIR", std::nullopt};
  // Made for this test; its certificate file is what a test names in order to trust it.
  testing::TestCertificate certificate;
  // Given the certificate and its private key, the server speaks TLS.
  testing::ScriptedHttpServer server{certificate.certificate(), certificate.private_key()};
  testing::RecordingDiagnostics diagnostics;
  boost::asio::io_context io;
  HttpClient http{10s};
  BackendSession session{http, diagnostics};
  // A password made up for the run, so no real secret is sent.
  const std::string password = testing::throwaway_secret();
};

TEST_F(HttpsTest, RefusesACertificateThatNoTrustedAuthoritySigned) {
  // Removing SSL_CERT_FILE as well leaves OpenSSL only its default store, which does not hold the
  // test's authority.
  const EnvironmentOverride system_store_only{"SSL_CERT_FILE", std::nullopt};
  server.reply({200, R"({"access_token":"A"})"});

  const auto tokens = log_in_at(server);

  ASSERT_FALSE(tokens);
  // The error begins with the exact URL the session tried.
  EXPECT_THAT(tokens.error(), StartsWith("error sending request to https://127.0.0.1:" +
                                         std::to_string(server.port()) + "/user/auth/login: "));
  EXPECT_THAT(tokens.error(), HasSubstr("certificate"));
  // The handshake failed before any request went out, so the server recorded none.
  EXPECT_TRUE(server.requests().empty()) << "the password never left";
}

TEST_F(HttpsTest, AcceptsItOnceItsAuthorityIsTrusted) {
  // The test certificate's own file is made the trusted store through SSL_CERT_FILE.
  const EnvironmentOverride trusted{"SSL_CERT_FILE", certificate.certificate().string()};
  server.reply({200, R"({"access_token":"A"})"});

  const auto tokens = log_in_at(server);

  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_EQ(tokens->access_token, "A");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpsTest, RefusesATrustedCertificateMadeForAnotherHost) {
  // A certificate made for backend.example, while the session connects to 127.0.0.1.
  const testing::TestCertificate elsewhere{"DNS:backend.example"};
  testing::ScriptedHttpServer impostor{elsewhere.certificate(), elsewhere.private_key()};
  // Trusted, so only the host name check is left to refuse it.
  const EnvironmentOverride trusted{"SSL_CERT_FILE", elsewhere.certificate().string()};
  impostor.reply({200, R"({"access_token":"A"})"});

  const auto tokens = log_in_at(impostor);

  ASSERT_FALSE(tokens);
  EXPECT_THAT(tokens.error(), HasSubstr("host name"));
  EXPECT_TRUE(impostor.requests().empty());
}

TEST_F(HttpsTest, FollowsARedirectWithinItsOriginButNeverToPlainHttp) {
  const EnvironmentOverride trusted{"SSL_CERT_FILE", certificate.certificate().string()};
  const std::string port = std::to_string(server.port());
  // The first login is redirected with 308, which keeps the method and body, to another path on
  // the same origin.
  server.reply({308, "", {{"Location", "https://127.0.0.1:" + port + "/v2/user/auth/login"}}});
  // The redirected request gets the tokens.
  server.reply({200, R"({"access_token":"A"})"});
  // The same host and port: only the scheme differs.
  server.reply({307, "", {{"Location", "http://127.0.0.1:" + port + "/user/auth/login"}}});

  const auto within = log_in_at(server);
  // The second login meets the 307 to plain HTTP.
  const auto to_plain_http = log_in_at(server);

  ASSERT_TRUE(within) << within.error();
  ASSERT_FALSE(to_plain_http);
  EXPECT_EQ(to_plain_http.error(), "error sending request to https://127.0.0.1:" + port +
                                       "/user/auth/login: redirect to another origin (http://127.0.0.1:" +
                                       port + ") not followed");
  const auto requests = server.requests();
  // Three requests: two from the first login and one from the second. The redirect to http was
  // never sent.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].target, "/v2/user/auth/login");
  // The redirected request carried the same body as the first.
  EXPECT_EQ(requests[1].body, requests[0].body);
}

}  // namespace
}  // namespace vornix
