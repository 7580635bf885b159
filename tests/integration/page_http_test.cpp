// The pages' HTTP requests as the core makes them: any method, the page's headers, the whole
// response with its headers, no redirect followed, and nothing sent outside the scope. Against a
// scripted server on the loopback (which the fixed scope itself does not allow).

#include "backend/page_http.hpp"

#include "support/run_coroutine.hpp"
#include "support/scripted_http_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedReply;

// Each test gets its own scripted server, loop and HttpClient, so queued replies and recorded
// requests never leak between tests.
class PageHttpExchangeTest : public ::testing::Test {
 protected:
  // Runs the coroutine to completion on io, so each send returns only after the exchange has
  // finished or failed.
  Result<HttpResponse> send(HttpRequest request) {
    return testing::run_coroutine(io, http.send(std::move(request)));
  }

  HttpRequest request(std::string method, std::string path) const {
    HttpRequest made;
    made.method = std::move(method);
    // Plain HTTP to the scripted server's own port on the loopback; only method and path vary
    // between requests.
    made.url = "http://127.0.0.1:" + std::to_string(server.port()) + path;
    return made;
  }

  testing::ScriptedHttpServer server;
  boost::asio::io_context io;
  HttpClient http{10s};
};

TEST_F(PageHttpExchangeTest, SendsAnyMethodWithThePagesHeadersAndGivesTheResponseHeadersBack) {
  // Replies are queued and taken one per request in order, so the GET gets the 200 with headers,
  // the DELETE the 204 and the PUT the 201.
  server.reply({200, R"({"data":[]})", {{"Content-Type", "application/json"}, {"X-Trace", "a b"}}});
  server.reply({204, ""});
  server.reply({201, R"({"uuid":"t1"})"});

  auto get = request("GET", "/user/profile/streaming/targets?page=1");
  get.headers = {{"Authorization", "Bearer page-token"}, {"Accept", "application/json"}};
  const auto listed = send(get);
  // A DELETE with no body set; the server must record an empty body for it.
  auto remove = request("DELETE", "/user/obs-agent/whitelist/u1");
  const auto removed = send(remove);
  auto put = request("PUT", "/user/profile/streaming/target");
  put.body = R"({"stream_key":"k"})";
  put.headers = {{"Content-Type", "application/json"}};
  const auto created = send(put);

  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(listed->status, 200);
  EXPECT_EQ(listed->body, R"({"data":[]})");
  bool has_trace = false;
  // The headers come back as a list, so every entry is scanned; the value "a b" checks that the
  // inner space survives intact.
  for (const auto& header : listed->headers) has_trace = has_trace || (header.name == "X-Trace" && header.value == "a b");
  EXPECT_TRUE(has_trace);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(removed->status, 204);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->status, 201);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/user/profile/streaming/targets?page=1");
  // The test sets "Authorization" but looks up "authorization", expecting the recorded headers to
  // match regardless of case.
  EXPECT_EQ(requests[0].header("authorization"), "Bearer page-token");
  EXPECT_EQ(requests[0].body, "");
  // A GET without a body must not gain a content-type header of its own.
  EXPECT_FALSE(requests[0].header("content-type"));
  EXPECT_EQ(requests[1].method, "DELETE");
  EXPECT_EQ(requests[1].body, "");
  EXPECT_EQ(requests[2].method, "PUT");
  EXPECT_EQ(requests[2].body, R"({"stream_key":"k"})");
  EXPECT_EQ(requests[2].header("content-type"), "application/json");
}

TEST_F(PageHttpExchangeTest, GivesARedirectBackInsteadOfFollowingItWhenTold) {
  server.reply({302, "", {{"Location", "http://127.0.0.1:1/elsewhere"}}});
  auto stay = request("GET", "/moved");
  // The Location points at another port; the single recorded request below shows the client
  // stopped at the 302 and handed it back.
  stay.follow_redirects = false;

  const auto response = send(stay);

  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 302);
  bool has_location = false;
  for (const auto& header : response->headers) has_location = has_location || header.name == "Location";
  EXPECT_TRUE(has_location);
  EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(PageHttpExchangeTest, RefusesWhatCannotGoOnTheWireWithoutSendingAnything) {
  // Each request puts CR LF where HTTP's line syntax has no room for it, or leaves a header name
  // empty; each must fail with its own message, naming the URL.
  auto smuggled_method = request("GET /admin HTTP/1.1\r\nX:", "/");
  auto smuggled_name = request("GET", "/");
  smuggled_name.headers = {{"X-A: 1\r\nX-B", "2"}};
  auto empty_name = request("GET", "/");
  empty_name.headers = {{"", "x"}};
  auto get_with_body = request("GET", "/");
  // A body on a GET is refused as well, with its own message.
  get_with_body.body = "{}";

  EXPECT_EQ(send(smuggled_method).error(),
            "error sending request to " + smuggled_method.url + ": invalid method");
  EXPECT_EQ(send(smuggled_name).error(), "error sending request to " + smuggled_name.url + ": invalid header name");
  EXPECT_EQ(send(empty_name).error(), "error sending request to " + empty_name.url + ": invalid header name");
  EXPECT_EQ(send(get_with_body).error(),
            "error sending request to " + get_with_body.url + ": a GET request has no body");
  // Checked last, so it covers all four refusals: none of them reached the server.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(PageHttpExchangeTest, ThePluginRefusesAUrlOutsideTheScopeBeforeAnyTraffic) {
  // The scope is built from a single wss URL, while the fetch below goes to plain HTTP on
  // localhost.
  PageHttp page_http{http, io.get_executor(), PageFetchScope{"wss://api.vornix.io"}};
  const std::string url = "http://localhost:" + std::to_string(server.port()) + "/user/profile";
  std::optional<Result<nlohmann::ordered_json>> answer;

  // fetch answers through a callback; the answer being set before io ever runs shows the refusal
  // happens on the calling thread.
  page_http.fetch(nlohmann::json{{"method", "GET"}, {"url", url}},
                  [&answer](Result<nlohmann::ordered_json> result) { answer = std::move(result); });

  ASSERT_TRUE(answer) << "refused at once, on the calling thread";
  ASSERT_FALSE(*answer);
  EXPECT_EQ(answer->error(), "fetch refused: '" + url + "' is outside the URLs the pages may fetch");
  // Runs the loop briefly in case fetch had queued any work, then confirms nothing reached the
  // server.
  io.run_for(100ms);
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace vornix
