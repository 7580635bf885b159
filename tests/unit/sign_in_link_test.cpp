#include "session/sign_in_link.hpp"
#include "session/sign_in_link_arguments.hpp"
#include "session/utf8_lossy.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornix {
namespace {

struct LinkCase {
  const char* name;
  std::string url;
  std::optional<SignInLink> link;
};

class SignInLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SignInLinkTest, ParsesTokensOfAuthLinksOnly) {
  EXPECT_EQ(parse_sign_in_link(GetParam().url), GetParam().link);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignInLinkTest,
    ::testing::Values(
        LinkCase{"both_tokens", "vornix://auth?token=A&refresh_token=R", SignInLink{"A", "R"}},
        LinkCase{"token_only", "vornix://auth?token=A", SignInLink{"A", std::nullopt}},
        LinkCase{"refresh_token_only", "vornix://auth?refresh_token=R", std::nullopt},
        LinkCase{"no_query", "vornix://auth", std::nullopt},
        LinkCase{"other_host", "vornix://login?token=A&refresh_token=R", std::nullopt},
        LinkCase{"other_scheme", "https://auth?token=A", std::nullopt},
        LinkCase{"scheme_case", "VORNIX://auth?token=A", SignInLink{"A", std::nullopt}},
        LinkCase{"host_case_matters", "vornix://AUTH?token=A", std::nullopt},
        LinkCase{"no_authority", "vornix:auth?token=A", std::nullopt},
        LinkCase{"any_path", "vornix://auth/callback/x?token=A", SignInLink{"A", std::nullopt}},
        LinkCase{"empty_token", "vornix://auth?token=&refresh_token=R", SignInLink{"", "R"}},
        LinkCase{"token_without_equals", "vornix://auth?token", SignInLink{"", std::nullopt}},
        LinkCase{"first_token_wins_and_is_decoded", "vornix://auth?token=a%2Bb&token=second",
                 SignInLink{"a+b", std::nullopt}},
        LinkCase{"plus_is_a_space", "vornix://auth?token=a+b", SignInLink{"a b", std::nullopt}},
        LinkCase{"encoded_names", "vornix://auth?%74oken=A&refresh%5Ftoken=R", SignInLink{"A", "R"}},
        LinkCase{"other_parameters_and_empty_pairs", "vornix://auth?x=1&&token=A&y", SignInLink{"A", std::nullopt}},
        LinkCase{"malformed_escape_is_no_url", "vornix://auth?token=%zz%4", std::nullopt},
        LinkCase{"invalid_utf8_replaced", "vornix://auth?token=ok%FF%C3%A9", SignInLink{"ok\xEF\xBF\xBD\xC3\xA9", std::nullopt}},
        LinkCase{"fragment_is_not_query", "vornix://auth#token=A", std::nullopt},
        LinkCase{"empty_query_then_fragment", "vornix://auth?#token=A", std::nullopt},
        LinkCase{"fragment_after_the_token", "vornix://auth?token=A#refresh_token=R", SignInLink{"A", std::nullopt}},
        LinkCase{"not_a_url", "vornix://auth?token=a b", std::nullopt},
        LinkCase{"empty", "", std::nullopt}),
    [](const auto& test) { return std::string{test.param.name}; });

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::string text;
};

class Utf8LossyTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8LossyTest, ReplacesEachMaximalInvalidSubsequence) {
  EXPECT_EQ(utf8_lossy(GetParam().bytes), GetParam().text);
}

const std::string replacement = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8LossyTest,
    ::testing::Values(
        Utf8Case{"ascii", "plain text", "plain text"},
        Utf8Case{"valid_multibyte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        Utf8Case{"lone_continuation", "a\x80z", "a" + replacement + "z"},
        Utf8Case{"truncated_sequence_then_ascii", "\xE2\x82z", replacement + "z"},
        Utf8Case{"truncated_at_end", "a\xF0\x9F\x98", "a" + replacement},
        Utf8Case{"overlong", "\xC0\xAF", replacement + replacement},
        Utf8Case{"overlong_three_bytes", "\xE0\x80\xAF", replacement + replacement + replacement},
        Utf8Case{"surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
        Utf8Case{"beyond_unicode", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
        Utf8Case{"invalid_lead", "\xFF", replacement},
        Utf8Case{"bad_byte_starts_next_sequence", "\xE2\xC3\xA9", replacement + "\xC3\xA9"}),
    [](const auto& test) { return std::string{test.param.name}; });

}  // namespace
}  // namespace vornix

namespace vornix {
namespace {

TEST(TakeSignInLinks, TakesTheLinksOutAndWipesTheirText) {
  std::string program = "vornix-agent", first = "vornix://auth?token=a", option = "--headless",
              second = "VORNIX:auth?token=b";
  const std::string first_text = first;
  std::vector<char*> argv{program.data(), first.data(), option.data(), second.data(), nullptr};
  int argc = 4;

  const auto links = take_sign_in_links(argc, argv.data());

  EXPECT_EQ(links, (std::vector<std::string>{first_text, "VORNIX:auth?token=b"}));
  ASSERT_EQ(argc, 2);
  EXPECT_STREQ(argv[0], "vornix-agent");
  EXPECT_STREQ(argv[1], "--headless");
  EXPECT_EQ(argv[2], nullptr);
  EXPECT_EQ(first, std::string(first_text.size(), '\0')) << "the token's bytes are gone from memory";
  EXPECT_EQ(second, std::string(second.size(), '\0'));
}

}  // namespace
}  // namespace vornix
