// BackendSession's three calls over real HTTP, against a scripted server on the loopback.

#include "backend/backend_session.hpp"

#include "integration/throwaway_secret.hpp"
#include "support/case_names.hpp"
#include "support/recording_diagnostics.hpp"
#include "support/run_coroutine.hpp"
#include "support/scripted_http_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using testing::RecordingDiagnostics;
using testing::ScriptedHttpServer;
using testing::ScriptedReply;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::StrEq;
using Line = RecordingDiagnostics::Line;
using Shape = ScriptedReply::Shape;

// A line on the progress stream, the form most expected lines take.
Line progress(std::string text) { return {Line::Stream::progress, std::move(text)}; }
Line failure_line(std::string text) { return {Line::Stream::failure, std::move(text)}; }

// Each test gets a scripted server on a loopback port, a recording diagnostics sink and one
// session over a client with a 10 s limit. Replies are queued with server.reply and taken by the
// requests in the order queued, as the redirect test relies on.
class BackendSessionTest : public ::testing::Test {
 protected:
  std::string address() const { return "127.0.0.1:" + std::to_string(server.port()); }
  std::string stored_url() const { return "ws://" + address(); }
  std::string endpoint(const std::string& path) const { return "http://" + address() + path; }
  // The first progress line of every login, naming the e-mail as given and the full login
  // endpoint.
  std::string attempt_line() const {
    return "[IPC] login attempt { email: " + email + ", url: " + endpoint("/user/auth/login") + " }";
  }

  template <class T>
  T run(boost::asio::awaitable<T> call) {
    // Runs the call on io with a 30 s bound, longer than the client's 10 s limit.
    return testing::run_coroutine(io, std::move(call), 30s);
  }

  Result<TokenPair> log_in() { return run(session.login(stored_url(), email, password)); }

  ScriptedHttpServer server;
  RecordingDiagnostics diagnostics;
  boost::asio::io_context io;
  HttpClient http{10s};
  BackendSession session{http, diagnostics};
  const std::string email = "user@example.com";
  // A generated secret, so that ThePasswordAppearsInNoLine can search every line for it.
  const std::string password = testing::throwaway_secret();
};

// --- login: every row of the outcome table ---------------------------------------------------

struct LoginCase {
  // Also the gtest case name, so it must be unique and made of letters, digits and underscores.
  const char* name;
  int status;
  std::string body;
  std::optional<TokenPair> tokens;  // else the error below
  ::testing::Matcher<std::string> error;
  std::optional<std::string> response;  // the response line's inner part; nothing: no such line
};

class LoginOutcomeTest : public BackendSessionTest,
                         public ::testing::WithParamInterface<LoginCase> {};

// Each row queues one reply and logs in once; the lines must be exactly the attempt line, plus the
// response line when the row has one.
TEST_P(LoginOutcomeTest, AnswersAndLogsAsTheReplyDeserves) {
  server.reply({GetParam().status, GetParam().body});

  const auto tokens = log_in();

  if (GetParam().tokens) {
    // Stops the row here, so *tokens is never read from an error; the error text is printed on
    // failure.
    ASSERT_TRUE(tokens) << tokens.error();
    EXPECT_EQ(*tokens, *GetParam().tokens);
  } else {
    ASSERT_FALSE(tokens);
    EXPECT_THAT(tokens.error(), GetParam().error);
  }
  std::vector<Line> expected{progress(attempt_line())};
  if (GetParam().response) {
    expected.push_back(progress("[IPC] login response { " + *GetParam().response + " }"));
  }
  EXPECT_EQ(diagnostics.lines(), expected);
}

// Rows whose body does not decode fail before any status is logged, so they have no response line.
const auto decoding_error = StartsWith("error decoding response body: ");

// The rows show that any 2xx with a string access_token succeeds, 299 included; a refresh token
// that is absent or not a string becomes empty; a refusal answers its string message, or "Login
// failed" otherwise; and hasToken reports a token even when the status refuses.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginOutcomeTest,
    ::testing::Values(
        LoginCase{"access_token_only", 200, R"({"access_token":"A"})", TokenPair{"A", ""}, {},
                  "status: 200 OK, hasToken: true"},
        LoginCase{"both_tokens_and_more", 201,
                  R"({"user":{"id":7},"refresh_token":"R","access_token":"A"})",
                  TokenPair{"A", "R"}, {}, "status: 201 Created, hasToken: true"},
        LoginCase{"refresh_token_not_a_string", 200, R"({"access_token":"A","refresh_token":5})",
                  TokenPair{"A", ""}, {}, "status: 200 OK, hasToken: true"},
        LoginCase{"success_without_standard_phrase", 299, R"({"access_token":"A"})",
                  TokenPair{"A", ""}, {}, "status: 299 <unknown status code>, hasToken: true"},
        LoginCase{"refused_with_message", 401, R"({"message":"Wrong e-mail or password"})", {},
                  StrEq("Wrong e-mail or password"), "status: 401 Unauthorized, hasToken: false"},
        LoginCase{"refused_with_empty_message", 403, R"({"message":""})", {}, StrEq(""),
                  "status: 403 Forbidden, hasToken: false"},
        LoginCase{"refused_with_numeric_message", 401, R"({"message":401})", {},
                  StrEq("Login failed"), "status: 401 Unauthorized, hasToken: false"},
        LoginCase{"refused_with_an_array", 400, R"(["no"])", {}, StrEq("Login failed"),
                  "status: 400 Bad Request, hasToken: false"},
        LoginCase{"refused_despite_a_token", 500, R"({"access_token":"A","message":"down"})", {},
                  StrEq("down"), "status: 500 Internal Server Error, hasToken: true"},
        LoginCase{"refused_without_standard_phrase", 599, R"({"message":"M"})", {}, StrEq("M"),
                  "status: 599 <unknown status code>, hasToken: false"},
        LoginCase{"html_error_page", 502, "<html><body>Bad gateway</body></html>", {},
                  decoding_error, std::nullopt},
        LoginCase{"empty_success", 200, "", {}, decoding_error, std::nullopt},
        LoginCase{"number_beyond_double", 200, R"({"access_token":"A","expires_in":1E400})", {},
                  decoding_error, std::nullopt},
        LoginCase{"camel_case_token", 200, R"({"accessToken":"A"})", {},
                  StrEq("No access token in response"), "status: 200 OK, hasToken: false"},
        LoginCase{"null_token", 200, R"({"access_token":null})", {},
                  StrEq("No access token in response"), "status: 200 OK, hasToken: false"},
        LoginCase{"success_not_an_object", 200, R"("A")", {}, StrEq("No access token in response"),
                  "status: 200 OK, hasToken: false"}),
    [](const auto& test) { return std::string{test.param.name}; });

// --- refresh: every row of the outcome table --------------------------------------------------

struct RefreshCase {
  const char* name;
  int status;
  std::string body;
  std::optional<TokenPair> tokens;
  ::testing::Matcher<std::string> error;
};

class RefreshOutcomeTest : public BackendSessionTest,
                           public ::testing::WithParamInterface<RefreshCase> {};

// Refresh writes no diagnostics line on any outcome, unlike login.
TEST_P(RefreshOutcomeTest, AnswersWithoutLogging) {
  server.reply({GetParam().status, GetParam().body});

  const auto tokens = run(session.refresh(stored_url(), "R0"));

  if (GetParam().tokens) {
    ASSERT_TRUE(tokens) << tokens.error();
    EXPECT_EQ(*tokens, *GetParam().tokens);
  } else {
    ASSERT_FALSE(tokens);
    EXPECT_THAT(tokens.error(), GetParam().error);
  }
  EXPECT_EQ(diagnostics.lines(), std::vector<Line>{});
}

// The rows show that tokens count only under data, both are required and the access token is
// checked first, so an empty data object reports the access token. A refusal answers its message
// or "Session refresh failed", even with tokens present; a body that is not JSON fails as login
// does.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshOutcomeTest,
    ::testing::Values(
        RefreshCase{"tokens_in_data", 200, R"({"data":{"access_token":"A","refresh_token":"R"}})",
                    TokenPair{"A", "R"}, {}},
        RefreshCase{"tokens_at_top_level", 200, R"({"access_token":"A","refresh_token":"R"})", {},
                    StrEq("No access token in refresh response")},
        RefreshCase{"only_access_token", 200, R"({"data":{"access_token":"A"}})", {},
                    StrEq("No refresh token in refresh response")},
        RefreshCase{"neither_token", 200, R"({"data":{}})", {},
                    StrEq("No access token in refresh response")},
        RefreshCase{"data_not_an_object", 200, R"({"data":"A"})", {},
                    StrEq("No access token in refresh response")},
        RefreshCase{"refresh_token_not_a_string", 200,
                    R"({"data":{"access_token":"A","refresh_token":null}})", {},
                    StrEq("No refresh token in refresh response")},
        RefreshCase{"refused_with_message", 401, R"({"message":"Session expired"})", {},
                    StrEq("Session expired")},
        RefreshCase{"refused_without_message", 500, R"({"error":"x"})", {},
                    StrEq("Session refresh failed")},
        RefreshCase{"refused_despite_tokens", 401,
                    R"({"data":{"access_token":"A","refresh_token":"R"}})", {},
                    StrEq("Session refresh failed")},
        RefreshCase{"not_json", 200, "OK", {}, decoding_error}),
    [](const auto& test) { return std::string{test.param.name}; });

// --- transport failures --------------------------------------------------------------------

// How a reply fails to come; nothing: no server listens at all.
struct TransportCase {
  const char* name;
  std::optional<Shape> shape;
  ::testing::Matcher<std::string> detail;
};

class TransportFailureTest : public BackendSessionTest,
                             public ::testing::WithParamInterface<TransportCase> {
 protected:
  // The scripted server's address, or one that was just listened on and is closed now.
  std::string failing_address() const {
    // With no shape, a server is started only to get a free port and destroyed on return, so the
    // address is closed when used.
    if (GetParam().shape) return address();
    ScriptedHttpServer gone;
    return "127.0.0.1:" + std::to_string(gone.port());
  }

  // 300 ms keeps the held and headers-only rows short; both fail by this limit.
  HttpClient impatient_http{300ms};
  BackendSession impatient{impatient_http, diagnostics};
};

TEST_P(TransportFailureTest, FailsLoginAndRefreshWithTheClientsDescription) {
  const std::string failing = failing_address();
  const std::string url = "ws://" + failing;
  const std::string error_start = "error sending request to http://" + failing;
  // Two replies in the row's shape, one for login and one for refresh; with no shape they are
  // complete but never taken, since the calls go to the closed port.
  for (int call = 0; call < 2; ++call) {
    server.reply({200, R"({"access_token":"A"})", {}, GetParam().shape.value_or(Shape::complete)});
  }

  const auto logged_in = run(impatient.login(url, email, password));
  const auto refreshed = run(impatient.refresh(url, "R0"));

  ASSERT_FALSE(logged_in);
  EXPECT_THAT(logged_in.error(), StartsWith(error_start + "/user/auth/login: "));
  // The detail is checked on top of the prefix: "onnect" matches both "connect" and "Connect".
  EXPECT_THAT(logged_in.error(), GetParam().detail);
  ASSERT_FALSE(refreshed);
  EXPECT_THAT(refreshed.error(), StartsWith(error_start + "/user/auth/refresh: "));
  EXPECT_THAT(refreshed.error(), GetParam().detail);
  // No response line: no response came.
  EXPECT_EQ(diagnostics.lines(),
            std::vector<Line>{progress("[IPC] login attempt { email: " + email +
                                       ", url: http://" + failing + "/user/auth/login }")});
}

// closed_without_reply accepts any detail, so only the prefix is checked there.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransportFailureTest,
    ::testing::Values(TransportCase{"nobody_listens", std::nullopt, HasSubstr("onnect")},
                      TransportCase{"closed_without_reply", Shape::no_reply, ::testing::_},
                      TransportCase{"beyond_the_time_limit", Shape::held_until_released,
                                    HasSubstr("timed out")},
                      TransportCase{"body_never_comes", Shape::headers_only,
                                    HasSubstr("timed out")}),
    [](const auto& test) { return std::string{test.param.name}; });

// --- the requests on the wire ---------------------------------------------------------------

TEST_F(BackendSessionTest, LoginPostsTheArgumentsAsTheyCameInCompactSortedJson) {
  // Spaces, case, quotes, a backslash, non-ASCII letters, and a body over 1 MiB, past which
  // libcurl would ask "Expect: 100-continue" first.
  const std::string filler(1 << 20, 'x');
  // Spaces, case and quotes must reach the body unchanged: nothing trims or lowercases the e-mail.
  const std::string unusual_email = " Mixed.Case+\"tag\"@Example.COM ";
  const std::string long_password = password + " \\ \"quoted\" gr\u00fc\u00df " + filler;
  server.reply({200, R"({"access_token":"A"})"});

  // "//" after the stored URL still posts to /user/auth/login, so trailing slashes are dropped
  // before the path is added.
  ASSERT_TRUE(run(session.login(stored_url() + "//", unusual_email, long_password)));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/user/auth/login");
  const std::string expected_body = R"({"email":" Mixed.Case+\"tag\"@Example.COM ","password":")" +
                                    password + R"( \\ \"quoted\" gr)" + "\u00fc\u00df " + filler +
                                    R"("})";
  // Compared in parts, so that a failure does not print a megabyte.
  const std::size_t head = expected_body.size() - filler.size();
  EXPECT_EQ(requests[0].body.substr(0, head), expected_body.substr(0, head));
  EXPECT_EQ(requests[0].body.size(), expected_body.size());
  // A plain boolean, so a mismatch in the tail does not print both megabyte strings.
  EXPECT_TRUE(requests[0].body == expected_body);
  // Header names are compared lowercased; no Expect header may appear despite the body's size.
  EXPECT_EQ(requests[0].header_names(),
            (std::set<std::string>{"accept", "content-length", "content-type", "host"}));
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(requests[0].body.size()));
}

TEST_F(BackendSessionTest, RefreshPostsTheOneToken) {
  server.reply({200, R"({"data":{"access_token":"A","refresh_token":"R"}})"});

  ASSERT_TRUE(run(session.refresh(stored_url(), "R0")));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/user/auth/refresh");
  // The refresh token alone, under the key refresh_token.
  EXPECT_EQ(requests[0].body, R"({"refresh_token":"R0"})");
  EXPECT_EQ(requests[0].header_names(),
            (std::set<std::string>{"accept", "content-length", "content-type", "host"}));
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
}

TEST_F(BackendSessionTest, LogoutPostsNoBodyAndOnlyTheBearerToken) {
  const std::string token = testing::throwaway_secret();
  server.reply({204, ""});

  // A single trailing "/" is dropped as well.
  run(session.logout(stored_url() + "/", token));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/user/auth/logout");
  EXPECT_EQ(requests[0].body, "");
  // No content-type, since there is no body, yet content-length is still sent.
  EXPECT_EQ(requests[0].header_names(),
            (std::set<std::string>{"accept", "authorization", "content-length", "host"}));
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + token);
  EXPECT_EQ(diagnostics.lines(), std::vector<Line>{});
}

TEST_F(BackendSessionTest, LoginFollowsARedirectWithTheSameRequest) {
  // A 307 keeps method and body, so the second request must repeat the POST with the same body at
  // the new path.
  server.reply({307, "", {{"Location", "/v2/user/auth/login"}}});
  server.reply({200, R"({"access_token":"A"})"});

  const auto tokens = log_in();

  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_EQ(tokens->access_token, "A");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].target, "/v2/user/auth/login");
  EXPECT_EQ(requests[1].body, requests[0].body);
  // Only the final reply is logged as the response; the redirect adds no line of its own.
  EXPECT_EQ(diagnostics.lines().back(), progress("[IPC] login response { status: 200 OK, hasToken: true }"));
}

TEST_F(BackendSessionTest, NoCredentialFollowsARedirectToAnotherOrigin) {
  // Another port is another origin, even on the same host.
  ScriptedHttpServer elsewhere;
  const std::string other_origin = "http://127.0.0.1:" + std::to_string(elsewhere.port());
  const std::string refused = ": redirect to another origin (" + other_origin + ") not followed";
  // Each status queues two redirects on server and two successes on elsewhere; elsewhere must end
  // with no requests, so its queued replies are never taken.
  for (const int status : {307, 308}) {
    SCOPED_TRACE(status);
    server.reply({status, "", {{"Location", other_origin + "/user/auth/login"}}});
    server.reply({status, "", {{"Location", other_origin + "/user/auth/refresh"}}});
    elsewhere.reply({200, R"({"access_token":"A"})"});
    elsewhere.reply({200, R"({"data":{"access_token":"A","refresh_token":"R"}})"});

    const auto logged_in = log_in();
    const auto refreshed = run(session.refresh(stored_url(), "R0"));

    ASSERT_FALSE(logged_in);
    EXPECT_EQ(logged_in.error(), "error sending request to " + endpoint("/user/auth/login") + refused);
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error(), "error sending request to " + endpoint("/user/auth/refresh") + refused);
  }
  EXPECT_TRUE(elsewhere.requests().empty()) << "neither the password nor the refresh token went on";
}

TEST_F(BackendSessionTest, APasswordThatIsNotUtf8IsRefusedBeforeAnythingIsSent) {
  // The byte 0xFF never occurs in valid UTF-8, so the body cannot be encoded and no request is
  // made.
  const auto tokens = run(session.login(stored_url(), email, password + "\xff"));

  ASSERT_FALSE(tokens);
  EXPECT_EQ(tokens.error(), "error encoding request body: text is not valid UTF-8");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(BackendSessionTest, ThePasswordAppearsInNoLine) {
  server.reply({200, R"({"access_token":"A"})"});
  server.reply({401, R"({"message":"no"})"});
  ASSERT_TRUE(log_in());
  ASSERT_FALSE(log_in());

  for (const auto& line : diagnostics.lines()) EXPECT_THAT(line.text, Not(HasSubstr(password)));
  // Two logins give four lines: an attempt and a response for the success and again for the 401.
  EXPECT_EQ(diagnostics.lines().size(), 4u);
}

TEST_F(BackendSessionTest, AnEmailCannotForgeALine) {
  // An e-mail with a newline would otherwise start a second, forged response line.
  const std::string forging = email + "\n[IPC] login response { status: 200 OK, hasToken: true }";
  server.reply({401, R"({"message":"no"})"});

  ASSERT_FALSE(run(session.login(stored_url(), forging, password)));

  // The newline is logged as the two characters backslash and n, so the forged text stays inside
  // the attempt line.
  EXPECT_EQ(diagnostics.lines().at(0),
            progress("[IPC] login attempt { email: " + email +
                     "\\n[IPC] login response { status: 200 OK, hasToken: true }, url: " +
                     endpoint("/user/auth/login") + " }"));
  // Only the log line escapes the e-mail; the server receives it exactly as typed.
  EXPECT_EQ(nlohmann::json::parse(server.requests().at(0).body).at("email"), forging)
      << "sent as typed";
}

// --- logout ----------------------------------------------------------------------------------

TEST_F(BackendSessionTest, LogoutTakesOnlyASuccessStatusAsRevoked) {
  struct Case {
    ScriptedReply reply;
    // Empty means the logout counts as revoked and writes no line.
    std::string problem;  // empty: revoked
  };
  const Case cases[] = {
      {{200, R"({"message":"ignored"})"}, ""},
      {{204, ""}, ""},
      {{401, R"({"message":"ignored"})"}, "the backend answered 401 Unauthorized"},
      {{500, "not even JSON"}, "the backend answered 500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.status);
    server.reply(c.reply);
    const auto lines_before = diagnostics.lines().size();

    const auto revoked = run(session.logout(stored_url(), "T"));

    // A revoked result compares as the empty problem.
    EXPECT_EQ(revoked.has_error() ? revoked.error() : "", c.problem);
    const auto lines = diagnostics.lines();
    // Only the lines written by this case, counted from lines_before, since earlier cases' lines
    // stay in the recorder.
    const std::vector<Line> new_lines(lines.begin() + static_cast<std::ptrdiff_t>(lines_before), lines.end());
    EXPECT_EQ(new_lines, c.problem.empty() ? std::vector<Line>{}
                                           : std::vector<Line>{failure_line(
                                                 "[IPC] logout: failed to revoke session on the backend: " + c.problem)});
  }
}

TEST_F(BackendSessionTest, LogoutDoesNotWaitForTheReplysBody) {
  // The body is announced but never sent: reading it would run into the time limit, which is a
  // transport failure and would write the failure line.
  server.reply({200, R"({"message":"this never arrives"})", {}, Shape::headers_only});

  run(session.logout(stored_url(), "T"));

  // The request still arrives once; the logout returns on the status without reading the body.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(diagnostics.lines(), std::vector<Line>{});
}

TEST_F(BackendSessionTest, LogoutToAnUnreachableBackendWritesOneFailureLine) {
  std::string unreachable;
  {
    // Destroyed at the end of the block, so its port is closed when logout uses it.
    ScriptedHttpServer gone;
    unreachable = "127.0.0.1:" + std::to_string(gone.port());
  }

  run(session.logout("ws://" + unreachable, "T"));

  const auto lines = diagnostics.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].stream, Line::Stream::failure);
  EXPECT_THAT(lines[0].text, StartsWith("[IPC] logout: failed to revoke session on the backend: "
                                        "error sending request to http://" +
                                        unreachable + "/user/auth/logout: "));
}

TEST_F(BackendSessionTest, ATokenThatWouldAddHeadersIsNeverSent) {
  // CR LF in the token would begin a new header; the client refuses the value, so nothing reaches
  // the server and one failure line is written.
  run(session.logout(stored_url(), "T\r\nX-Injected: yes"));

  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(diagnostics.lines(),
            std::vector<Line>{failure_line(
                "[IPC] logout: failed to revoke session on the backend: error sending request to " +
                endpoint("/user/auth/logout") + ": invalid value for header 'Authorization'")});
}

// --- the async runtime ------------------------------------------------------------------------

TEST_F(BackendSessionTest, TheRuntimeKeepsRunningWhileAnExchangeWaits) {
  // The reply goes out only once a task on the same single-threaded runtime releases it: an
  // exchange that blocked the runtime's thread would wait for ever (here: its time limit).
  server.reply({200, R"({"access_token":"A"})", {}, Shape::held_until_released});
  // Polls every 10 ms on io until the server holds the request, then releases the reply; this can
  // only run while log_in's exchange leaves io's thread free.
  boost::asio::co_spawn(
      io,
      [this]() -> boost::asio::awaitable<void> {
        boost::asio::steady_timer poll{co_await boost::asio::this_coro::executor};
        while (server.requests().empty()) {
          poll.expires_after(10ms);
          co_await poll.async_wait(boost::asio::use_awaitable);
        }
        server.release();
      },
      boost::asio::detached);

  // Succeeds only if the polling task above ran during the exchange and released the held reply.
  const auto tokens = log_in();

  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_EQ(tokens->access_token, "A");
}

}  // namespace
}  // namespace vornix
