/*
 * Tests parsing and ordering of dotted agent versions, and the policy that turns a version header
 * into a refusal close code or into none.
 */
#include "agent_version.hpp"
#include "version_policy.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

namespace vornix::dev_backend {
namespace {

// Dereferences the parse result unchecked, so use it only for texts that the first test shows as
// readable.
AgentVersion version(const char* text) { return *AgentVersion::parse(text); }

TEST(AgentVersionTest, ReadsDottedNumbersOnly) {
  for (const char* text : {"1", "1.0.2", "10.20.30.40", "0.0.0"}) {
    EXPECT_TRUE(AgentVersion::parse(text).has_value()) << text;
  }
  // Empty parts, signs, prefixes, suffixes, a surrounding space and an oversized number part all
  // fail to parse.
  for (const char* text :
       {"", "1.", ".1", "1..2", "1.0.2-beta", "v1.0", " 1.0", "1.-2", "+1", "99999999999.0"}) {
    EXPECT_FALSE(AgentVersion::parse(text).has_value()) << text;
  }
}

TEST(AgentVersionTest, ComparesNumberByNumberWithMissingNumbersAsZero) {
  // 1.9 < 1.10 shows that parts compare as numbers, not as text; 1.2 equals 1.2.0, yet text()
  // keeps the spelling it was given.
  EXPECT_LT(version("1.9"), version("1.10"));
  EXPECT_LT(version("1.0.2"), version("1.1"));
  EXPECT_GT(version("2"), version("1.99.99"));
  EXPECT_EQ(version("1.2"), version("1.2.0"));
  EXPECT_EQ(version("1.2").text(), "1.2");
}

struct PolicyCase {
  const char* header;
  std::optional<std::uint16_t> close_code;
};

void PrintTo(const PolicyCase& test_case, std::ostream* out) {
  *out << '"' << test_case.header << '"';
}

class VersionPolicyTest : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(VersionPolicyTest, RefusesOldUnreadableAndBlockedVersions) {
  const VersionPolicy policy{version("1.0.0"), {version("1.0.1"), version("0.9")}};

  const auto refusal = policy.refusal(GetParam().header);

  // Maps the refusal to its code, so that no refusal compares as nullopt.
  EXPECT_EQ(refusal ? std::optional{refusal->code} : std::nullopt, GetParam().close_code);
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionPolicyTest,
                         ::testing::Values(PolicyCase{"1.0.2", std::nullopt},
                                           PolicyCase{"1.0.0", std::nullopt},
                                           PolicyCase{"0.9.9", close_code::version_too_old},
                                           PolicyCase{"", close_code::version_too_old},
                                           PolicyCase{"latest", close_code::version_too_old},
                                           PolicyCase{"1.0.1", close_code::version_blocked},
                                           PolicyCase{"1.0.1.0", close_code::version_blocked},
                                           // Blocked and too old: the block is the plainer reason.
                                           PolicyCase{"0.9", close_code::version_blocked}));

// With no minimum and nothing blocked, even unreadable headers pass.
TEST(VersionPolicyTest, WithoutAMinimumAcceptsEvenUnreadableVersions) {
  const VersionPolicy policy{std::nullopt, {}};

  EXPECT_EQ(policy.refusal("0.0.1"), std::nullopt);
  EXPECT_EQ(policy.refusal("whatever"), std::nullopt);
}

}  // namespace
}  // namespace vornix::dev_backend
