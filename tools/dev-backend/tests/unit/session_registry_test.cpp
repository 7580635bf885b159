#include "session_registry.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vornix::dev_backend {
namespace {

class SessionRegistryTest : public ::testing::Test {
 protected:
  SessionRegistryTest() {
    sessions.on_token_end(
        [this](const std::string& token, TokenEnd why) { ended.emplace_back(token, why); });
  }

  SessionRegistry sessions;
  std::vector<std::pair<std::string, TokenEnd>> ended;
};

TEST_F(SessionRegistryTest, OpensASessionWhoseAccessTokenNamesTheUser) {
  const TokenPair tokens = sessions.open("user-1");

  EXPECT_EQ(tokens.access_token.size(), 64u);
  EXPECT_NE(tokens.access_token, tokens.refresh_token);
  EXPECT_EQ(sessions.user_of(tokens.access_token), "user-1");
  EXPECT_EQ(sessions.user_of(tokens.refresh_token), std::nullopt);
  EXPECT_EQ(sessions.user_of(""), std::nullopt);
}

TEST_F(SessionRegistryTest, RefreshRotatesBothTokensAndRetiresTheOldOnes) {
  const TokenPair first = sessions.open("user-1");

  const auto second = sessions.refresh(first.refresh_token);

  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->access_token, first.access_token);
  EXPECT_NE(second->refresh_token, first.refresh_token);
  EXPECT_EQ(sessions.user_of(first.access_token), std::nullopt);
  EXPECT_EQ(sessions.user_of(second->access_token), "user-1");
  EXPECT_EQ(ended, (decltype(ended){{first.access_token, TokenEnd::rotated}}));
}

TEST_F(SessionRegistryTest, RefusesARefreshTokenThatWasAlreadyUsedAndKeepsTheNewSession) {
  const TokenPair first = sessions.open("user-1");
  const auto second = sessions.refresh(first.refresh_token);
  ASSERT_TRUE(second.has_value());

  EXPECT_EQ(sessions.refresh(first.refresh_token), std::nullopt);
  EXPECT_EQ(sessions.user_of(second->access_token), "user-1");
  EXPECT_TRUE(sessions.refresh(second->refresh_token).has_value());
}

TEST_F(SessionRegistryTest, RefusesTokensItNeverIssuedAndAnAccessTokenUsedForARefresh) {
  const TokenPair tokens = sessions.open("user-1");

  EXPECT_EQ(sessions.refresh("never-issued"), std::nullopt);
  EXPECT_EQ(sessions.refresh(tokens.access_token), std::nullopt);
  EXPECT_FALSE(sessions.revoke("never-issued"));
  EXPECT_FALSE(sessions.revoke(tokens.refresh_token));
  EXPECT_TRUE(ended.empty());
}

TEST_F(SessionRegistryTest, RevokeEndsBothTokensOfThatSessionOnly) {
  const TokenPair signed_out = sessions.open("user-1");
  const TokenPair other = sessions.open("user-1");

  EXPECT_TRUE(sessions.revoke(signed_out.access_token));

  EXPECT_EQ(sessions.user_of(signed_out.access_token), std::nullopt);
  EXPECT_EQ(sessions.refresh(signed_out.refresh_token), std::nullopt);
  EXPECT_FALSE(sessions.revoke(signed_out.access_token));
  EXPECT_EQ(sessions.user_of(other.access_token), "user-1");
  EXPECT_EQ(ended, (decltype(ended){{signed_out.access_token, TokenEnd::revoked}}));
}

}  // namespace
}  // namespace vornix::dev_backend
