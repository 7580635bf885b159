/*
 * Exercises the session registry against a manually advanced clock. Opening issues an access and
 * refresh token pair, refreshing rotates both, revoking ends a session, and an optional lifetime
 * makes access tokens expire. The fixture records every token-end callback with its reason and
 * counts change callbacks, so each test can assert what was announced as well as what user_of
 * returns. The lifetime subclass passes 30 seconds through the fixture constructor, and without it
 * tokens never expire.
 */
#include "session_registry.hpp"

#include "unit/manual_delayed_calls.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vornix::dev_backend {
namespace {

using namespace std::chrono_literals;
using testing::ManualDelayedCalls;

class SessionRegistryTest : public ::testing::Test {
 protected:
  // The lifetime goes straight to the registry, where nullopt means access tokens never expire.
  // Both callbacks are registered here, before any test body runs, so they see every event from
  // the first open on.
  explicit SessionRegistryTest(std::optional<std::chrono::milliseconds> lifetime = std::nullopt)
      : sessions{clock, lifetime} {
    sessions.on_token_end(
        [this](const std::string& token, TokenEnd why) { ended.emplace_back(token, why); });
    sessions.on_change([this] { ++changes; });
  }

  // Declared before sessions because the registry is built from it, and members initialize in
  // declaration order.
  ManualDelayedCalls clock;
  SessionRegistry sessions;
  // Each ended access token with the reason given, in callback order. Tests compare the whole
  // vector, so any unexpected extra event fails them.
  std::vector<std::pair<std::string, TokenEnd>> ended;
  // Count of change callbacks; refused attempts must leave it unchanged.
  int changes = 0;
};

TEST_F(SessionRegistryTest, OpensASessionWhoseAccessTokenNamesTheUser) {
  const TokenPair tokens = sessions.open("user-1");

  EXPECT_EQ(tokens.access_token.size(), 64u);
  EXPECT_NE(tokens.access_token, tokens.refresh_token);
  EXPECT_EQ(sessions.user_of(tokens.access_token), "user-1");
  // A refresh token never identifies a user; only access tokens do.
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
  // Rotation announces just the old access token, with reason rotated, and no separate event for
  // the old refresh token.
  EXPECT_EQ(ended, (decltype(ended){{first.access_token, TokenEnd::rotated}}));
}

TEST_F(SessionRegistryTest, RefusesARefreshTokenThatWasAlreadyUsedAndKeepsTheNewSession) {
  const TokenPair first = sessions.open("user-1");
  const auto second = sessions.refresh(first.refresh_token);
  ASSERT_TRUE(second.has_value());

  // Reusing a spent refresh token is refused without ending the session it was rotated into, so
  // the newer pair keeps working.
  EXPECT_EQ(sessions.refresh(first.refresh_token), std::nullopt);
  EXPECT_EQ(sessions.user_of(second->access_token), "user-1");
  EXPECT_TRUE(sessions.refresh(second->refresh_token).has_value());
}

TEST_F(SessionRegistryTest, RefusesTokensItNeverIssuedAndAnAccessTokenUsedForARefresh) {
  const TokenPair tokens = sessions.open("user-1");

  EXPECT_EQ(sessions.refresh("never-issued"), std::nullopt);
  // Each token works only in its own role: an access token cannot refresh and a refresh token
  // cannot revoke. None of these refusals reports an end event.
  EXPECT_EQ(sessions.refresh(tokens.access_token), std::nullopt);
  EXPECT_FALSE(sessions.revoke("never-issued"));
  EXPECT_FALSE(sessions.revoke(tokens.refresh_token));
  EXPECT_TRUE(ended.empty());
}

TEST_F(SessionRegistryTest, RevokeEndsBothTokensOfThatSessionOnly) {
  const TokenPair signed_out = sessions.open("user-1");
  const TokenPair other = sessions.open("user-1");

  // Revoke takes the access token, and the second session of the same user stays open.
  EXPECT_TRUE(sessions.revoke(signed_out.access_token));

  EXPECT_EQ(sessions.user_of(signed_out.access_token), std::nullopt);
  EXPECT_EQ(sessions.refresh(signed_out.refresh_token), std::nullopt);
  EXPECT_FALSE(sessions.revoke(signed_out.access_token));
  EXPECT_EQ(sessions.user_of(other.access_token), "user-1");
  EXPECT_EQ(ended, (decltype(ended){{signed_out.access_token, TokenEnd::revoked}}));
}

TEST_F(SessionRegistryTest, TellsOfEveryChangeAndOfNoRefusedAttempt) {
  const TokenPair first = sessions.open("user-1");
  const auto second = sessions.refresh(first.refresh_token);
  ASSERT_TRUE(second.has_value());
  // Open, refresh and revoke each count one change, giving 3. The refused repeat refresh and
  // revoke below add none.
  sessions.revoke(second->access_token);
  EXPECT_EQ(changes, 3);

  sessions.refresh(first.refresh_token);
  sessions.revoke(first.access_token);
  EXPECT_EQ(changes, 3);
}

TEST_F(SessionRegistryTest, WithoutALifetimeAnAccessTokenNeverExpires) {
  const TokenPair tokens = sessions.open("user-1");

  // A year on the manual clock, far beyond any lifetime, still ends nothing.
  clock.advance(24h * 365);

  EXPECT_EQ(sessions.user_of(tokens.access_token), "user-1");
  EXPECT_TRUE(ended.empty());
}

class SessionRegistryWithLifetimeTest : public SessionRegistryTest {
 protected:
  SessionRegistryWithLifetimeTest() : SessionRegistryTest{30s} {}
};

TEST_F(SessionRegistryWithLifetimeTest, RefusesAnAccessTokenFromItsLifetimeOnAndTellsOnce) {
  const TokenPair tokens = sessions.open("user-1");

  // At 29,999 ms the token is still valid, and at exactly 30 s it is refused. A token is therefore
  // expired from the moment its lifetime has fully elapsed.
  clock.advance(29'999ms);
  EXPECT_EQ(sessions.user_of(tokens.access_token), "user-1");
  EXPECT_TRUE(ended.empty());

  clock.advance(1ms);
  EXPECT_EQ(sessions.user_of(tokens.access_token), std::nullopt);
  // An expired token cannot be revoked either.
  EXPECT_FALSE(sessions.revoke(tokens.access_token));
  // The further hour checks that the expiry is announced once and not again.
  clock.advance(1h);
  EXPECT_EQ(ended, (decltype(ended){{tokens.access_token, TokenEnd::expired}}));
}

TEST_F(SessionRegistryWithLifetimeTest, AfterExpiryTheRefreshTokenStillGivesAFreshAccessToken) {
  const TokenPair tokens = sessions.open("user-1");
  // An hour is far past the 30 s lifetime, yet the refresh token still renews the session.
  clock.advance(1h);

  const auto renewed = sessions.refresh(tokens.refresh_token);

  ASSERT_TRUE(renewed.has_value());
  // The new token gets a whole lifetime of its own, counted from the refresh.
  clock.advance(29'999ms);
  EXPECT_EQ(sessions.user_of(renewed->access_token), "user-1");
  clock.advance(1ms);
  EXPECT_EQ(sessions.user_of(renewed->access_token), std::nullopt);
  // Once the renewed access token has expired, its refresh token still works.
  EXPECT_TRUE(sessions.refresh(renewed->refresh_token).has_value());
}

TEST_F(SessionRegistryWithLifetimeTest, TellsNoExpiryOfATokenThatAlreadyEnded) {
  const TokenPair rotated = sessions.open("user-1");
  const TokenPair revoked = sessions.open("user-2");
  const auto renewed = sessions.refresh(rotated.refresh_token);
  ASSERT_TRUE(renewed.has_value());
  ASSERT_TRUE(sessions.revoke(revoked.access_token));
  ended.clear();

  // Only the renewed access token is announced as expired at 30 s. The rotated and revoked tokens
  // had already ended, and their events were cleared above.
  clock.advance(30s);

  EXPECT_EQ(ended, (decltype(ended){{renewed->access_token, TokenEnd::expired}}));
}

TEST_F(SessionRegistryWithLifetimeTest, ARestoredSessionKeepsItsTokensAndItsIssueTime) {
  clock.advance(1h);
  // Issued 20 s before now, so 10 s of the 30 s lifetime remain. Expiry counts from this stored
  // time, not from the restore call.
  const auto issued_at = clock.now() - 20s;
  sessions.restore({"user-1", {"kept-access", "kept-refresh"}, issued_at});

  EXPECT_EQ(sessions.user_of("kept-access"), "user-1");
  clock.advance(10s);
  EXPECT_EQ(sessions.user_of("kept-access"), std::nullopt);
  EXPECT_EQ(ended, (decltype(ended){{"kept-access", TokenEnd::expired}}));
  ASSERT_EQ(sessions.stored_sessions().size(), 1u);
  EXPECT_EQ(sessions.stored_sessions()[0].issued_at, issued_at);
  EXPECT_TRUE(sessions.refresh("kept-refresh").has_value());
  // Restoring and expiring add no change and the refresh adds one, so the count is 1.
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace vornix::dev_backend
