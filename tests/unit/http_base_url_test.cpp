#include "lib/http_base_url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornix {
namespace {

struct BaseUrlCase {
  const char* name;
  std::string stored;
  std::string base;
};

class HttpBaseUrlTest : public ::testing::TestWithParam<BaseUrlCase> {};

TEST_P(HttpBaseUrlTest, DerivesTheHttpBaseFromTheStoredUrl) {
  EXPECT_EQ(http_base_url(GetParam().stored), GetParam().base);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpBaseUrlTest,
    ::testing::Values(
        BaseUrlCase{"secure_default_form", "wss://api.example", "https://api.example"},
        BaseUrlCase{"secure_with_slash", "wss://api.example/", "https://api.example"},
        BaseUrlCase{"plain_with_port", "ws://localhost:8080", "http://localhost:8080"},
        BaseUrlCase{"several_trailing_slashes", "ws://localhost:8080///", "http://localhost:8080"},
        BaseUrlCase{"path_kept", "wss://api.example/v2//", "https://api.example/v2"},
        BaseUrlCase{"every_secure_occurrence", "wss://a.example/?next=wss://b.example",
                    "https://a.example/?next=https://b.example"},
        BaseUrlCase{"plain_step_after_secure_step", "wss://a.example/ws://b.example/",
                    "https://a.example/http://b.example"},
        BaseUrlCase{"plain_inside_a_word", "wws://a.example", "whttp://a.example"},
        BaseUrlCase{"already_https", "https://api.example/", "https://api.example"},
        BaseUrlCase{"already_http", "http://localhost:8080", "http://localhost:8080"},
        BaseUrlCase{"only_slashes", "///", ""},
        BaseUrlCase{"empty", "", ""}),
    [](const auto& test) { return std::string{test.param.name}; });

}  // namespace
}  // namespace vornix
