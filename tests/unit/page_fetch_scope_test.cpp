#include "backend/page_fetch_scope.hpp"
#include "backend/page_http.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vornix {
namespace {

struct ScopeCase {
  const char* name;
  std::string url;
  std::optional<std::string> requested;  // nothing: refused
};

class PageFetchScopeTest : public ::testing::TestWithParam<ScopeCase> {
 protected:
  PageFetchScope scope{"wss://api.vornix.io"};
};

TEST_P(PageFetchScopeTest, AllowsOnlyTheBackendOverHttpsAndLocalPort8080) {
  const auto checked = scope.check(GetParam().url);
  if (GetParam().requested) {
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(*checked, *GetParam().requested);
  } else {
    ASSERT_FALSE(checked) << *checked;
    EXPECT_EQ(checked.error(), "fetch refused: '" + GetParam().url + "' is outside the URLs the pages may fetch");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageFetchScopeTest,
    ::testing::Values(
        ScopeCase{"local_8080", "http://localhost:8080/user/profile", "http://localhost:8080/user/profile"},
        ScopeCase{"local_8080_any_depth_and_query", "http://localhost:8080/a/b/c?x=1&y=%2F",
                  "http://localhost:8080/a/b/c?x=1&y=%2F"},
        ScopeCase{"local_8080_root_without_slash", "http://localhost:8080", "http://localhost:8080"},
        ScopeCase{"local_8080_fragment_dropped", "http://localhost:8080/x#part", "http://localhost:8080/x"},
        ScopeCase{"local_8080_case_of_scheme_and_host", "HTTP://LocalHost:8080/x", "HTTP://LocalHost:8080/x"},
        ScopeCase{"local_8080_escaped_host", "http://%6Cocalhost:8080/x", "http://%6Cocalhost:8080/x"},
        ScopeCase{"local_8081", "http://localhost:8081/user/profile", std::nullopt},
        ScopeCase{"local_default_port", "http://localhost/user/profile", std::nullopt},
        ScopeCase{"local_over_https", "https://localhost:8080/user/profile", std::nullopt},
        ScopeCase{"loopback_address", "http://127.0.0.1:8080/user/profile", std::nullopt},
        ScopeCase{"backend_https", "https://api.vornix.io/user/profile", "https://api.vornix.io/user/profile"},
        ScopeCase{"backend_https_default_port", "https://api.vornix.io:443/x", "https://api.vornix.io:443/x"},
        ScopeCase{"backend_plain_http", "http://api.vornix.io/user/profile", std::nullopt},
        ScopeCase{"backend_other_port", "https://api.vornix.io:8443/user/profile", std::nullopt},
        ScopeCase{"backend_second_port", "https://api.vornix.io:443:8443/x", std::nullopt},
        ScopeCase{"backend_empty_port_then_text", "https://api.vornix.io::4Q4/x", std::nullopt},
        ScopeCase{"local_second_port", "http://localhost:8080:9090/x", std::nullopt},
        ScopeCase{"backend_websocket", "wss://api.vornix.io/user/obs-agent/relay", std::nullopt},
        ScopeCase{"backend_host_as_prefix", "https://api.vornix.io.example.net/x", std::nullopt},
        ScopeCase{"backend_subdomain", "https://www.api.vornix.io/x", std::nullopt},
        ScopeCase{"credentials_before_another_host", "https://api.vornix.io@example.net/x", std::nullopt},
        ScopeCase{"credentials_before_the_host", "http://user@localhost:8080/x", std::nullopt},
        ScopeCase{"dot_segments_stay_on_the_host", "http://localhost:8080/a/../../b", "http://localhost:8080/a/../../b"},
        ScopeCase{"escaped_delimiters_in_the_query_kept", "http://localhost:8080/s?q=a%26b%3Dc", "http://localhost:8080/s?q=a%26b%3Dc"},
        ScopeCase{"not_a_url", "localhost:8080/x y", std::nullopt},
        ScopeCase{"relative", "/user/profile", std::nullopt},
        ScopeCase{"file", "file:///etc/passwd", std::nullopt}),
    [](const auto& test) { return std::string{test.param.name}; });

TEST(PageFetchScopeBackendTest, TakesOnlyTheHostOfTheDefaultBackend) {
  const PageFetchScope local_build{"ws://localhost:9000"};
  EXPECT_TRUE(local_build.check("https://localhost/user/profile"));
  EXPECT_FALSE(local_build.check("https://localhost:9000/user/profile"));
  EXPECT_FALSE(local_build.check("https://api.vornix.io/user/profile"));

  const PageFetchScope no_backend{""};
  EXPECT_FALSE(no_backend.check("https:///x"));
  EXPECT_TRUE(no_backend.check("http://localhost:8080/x"));
}

TEST(PageFetchRequestTest, ReadsTheRequestAndNeverFollowsRedirects) {
  const PageFetchScope scope{"wss://api.vornix.io"};
  const auto request = page_fetch_request(
      nlohmann::json::parse(R"({"method":"DELETE","url":"https://api.vornix.io/user/obs-agent/whitelist/u1",)"
                            R"("headers":[["authorization","Bearer t"],["x-a","1"]],"body":null})"),
      scope);
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->method, "DELETE");
  EXPECT_EQ(request->url, "https://api.vornix.io/user/obs-agent/whitelist/u1");
  ASSERT_EQ(request->headers.size(), 2U);
  EXPECT_EQ(request->headers[0].name, "authorization");
  EXPECT_EQ(request->headers[1].value, "1");
  EXPECT_FALSE(request->body);
  EXPECT_FALSE(request->follow_redirects);

  const auto with_body = page_fetch_request(
      nlohmann::json::parse(
          R"({"method":"POST","url":"http://localhost:8080/user/public/search","body":"{\"filters\":[]}"})"),
      scope);
  ASSERT_TRUE(with_body) << with_body.error();
  EXPECT_EQ(with_body->body, std::optional<std::string>{R"({"filters":[]})"});
  EXPECT_TRUE(with_body->headers.empty());
}

TEST(PageFetchRequestTest, RejectsMalformedRequests) {
  const PageFetchScope scope{"wss://api.vornix.io"};
  const std::vector<std::pair<std::string, std::string>> cases{
      {"[]", "fetch: invalid request"},
      {"null", "fetch: invalid request"},
      {R"({"url":"http://localhost:8080/"})", "fetch: 'method' must be text"},
      {R"({"method":"GET"})", "fetch: 'url' must be text"},
      {R"({"method":"GET","url":"http://localhost:8080/","headers":{"a":"b"}})",
       "fetch: 'headers' must be a list of [name, value]"},
      {R"({"method":"GET","url":"http://localhost:8080/","headers":[["a"]]})",
       "fetch: 'headers' must be a list of [name, value]"},
      {R"({"method":"POST","url":"http://localhost:8080/","body":{}})", "fetch: 'body' must be text or null"},
      {R"({"method":"GET","url":"http://localhost:8081/"})",
       "fetch refused: 'http://localhost:8081/' is outside the URLs the pages may fetch"},
  };
  for (const auto& [text, error] : cases) {
    const auto request = page_fetch_request(nlohmann::json::parse(text), scope);
    ASSERT_FALSE(request) << text;
    EXPECT_EQ(request.error(), error) << text;
  }
}

TEST(PageFetchResponseTest, CarriesStatusHeadersAndBodyAsText) {
  HttpResponse response;
  response.status = 404;
  response.headers = {{"content-type", "application/json"}, {"x-trace", "a b"}};
  response.body = "{\"message\":\"not found\"}";

  EXPECT_EQ(page_fetch_response(response).dump(),
            R"({"status":404,"headers":[["content-type","application/json"],["x-trace","a b"]],)"
            R"("body":"{\"message\":\"not found\"}"})");
}

}  // namespace
}  // namespace vornix
