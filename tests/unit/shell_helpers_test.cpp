// Small plain pieces the window shell relies on: which URLs it opens, which of a start's
// arguments are sign-in links, and how every bridge call is answered.

#include "bridge/bridge_answer.hpp"
#include "bridge/openable_url.hpp"
#include "session/sign_in_link_arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornix {
namespace {

TEST(OpenableUrlTest, OpensOnlyHttpAndHttpsUrls) {
  for (const char* url : {"https://vornix.io/download/agent.dmg", "http://example.test/x?y=1", "HTTPS://EXAMPLE.TEST/"}) {
    EXPECT_TRUE(is_openable_url(url)) << url;
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "vornix://auth?token=x", "smb://host/share",
                          "ftp://example.test/x", "https:relative", "http:///no-host", "/downloads/agent.dmg", "",
                          "https://exa mple.test/"}) {
    EXPECT_FALSE(is_openable_url(url)) << url;
  }
}

TEST(SecondStartTest, PicksTheSignInLinksFromTheArguments) {
  EXPECT_EQ(sign_in_link_arguments({"vornix://auth?token=a", "https://x.test/", "VORNIX://auth?token=b", "vornix"}),
            (std::vector<std::string>{"vornix://auth?token=a", "VORNIX://auth?token=b"}));
  EXPECT_TRUE(is_sign_in_link_argument("vornix:anything"));
  EXPECT_FALSE(is_sign_in_link_argument("--headless"));
}

TEST(BridgeAnswerTest, WrapsValuesAndErrors) {
  EXPECT_EQ(bridge_answer(success(nlohmann::ordered_json{{"b", 1}, {"a", nullptr}})),
            R"({"ok":true,"value":{"b":1,"a":null}})");
  EXPECT_EQ(bridge_answer(success(nlohmann::ordered_json{})), R"({"ok":true,"value":null})");
  EXPECT_EQ(bridge_answer(failure<nlohmann::ordered_json>("Login failed")), R"({"ok":false,"error":"Login failed"})");
  EXPECT_EQ(bridge_answer(failure<nlohmann::ordered_json>(unknown_command_error("launch"))),
            R"({"ok":false,"error":"unknown command 'launch'"})");
}

TEST(BridgeAnswerTest, ReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(bridge_answer(success(nlohmann::ordered_json("a\xff"))), "{\"ok\":true,\"value\":\"a\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace vornix
