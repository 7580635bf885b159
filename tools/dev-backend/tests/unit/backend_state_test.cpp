/*
 * Tests how the backend saves and reloads its state. current_state and backend_state_text turn the
 * account directory and the session registry into text, and parse_backend_state reads that text
 * back. restored_accounts and SessionRegistry::restore then rebuild the directory and the
 * registry. The Restarted helper replays a restart on a fresh manual clock. The tests check that
 * accounts, live and spent tokens, and token age survive the restart, that a password given on the
 * command line is never written, and that each kind of malformed file produces one exact error
 * line.
 */
#include "backend_state.hpp"

#include "restored_accounts.hpp"
#include "seeded_accounts.hpp"
#include "unit/manual_delayed_calls.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

namespace vornix::dev_backend {
namespace {

using namespace std::chrono_literals;
using testing::ManualDelayedCalls;

// What a restart with a state file does: the text written before, read back at the same time.
struct Restarted {
  // now is the time the saved run had reached, so the restored clock carries on from the same
  // point.
  explicit Restarted(const std::string& text, std::chrono::milliseconds now) {
    auto state = parse_backend_state(text);
    EXPECT_TRUE(state.has_value()) << state.error();
    // Advancing before the sessions are restored makes now() already report the restart time while
    // restore runs.
    clock.advance(now);
    // No demo password is given at this restart.
    accounts = restored_accounts(state->accounts, std::nullopt);
    for (const auto& session : state->sessions) sessions.restore(session);
  }

  ManualDelayedCalls clock;
  AccountDirectory accounts;
  // Must be declared after clock, because it is built from it and members are initialised in
  // declaration order. The 30min lifetime matches the registry of the run that was saved.
  SessionRegistry sessions{clock, 30min};
};

// Two sessions are opened for the demo user. The second is refreshed, which spends its first
// refresh token. The clock then advances 10 minutes, and the state is saved and reloaded at that
// time.
TEST(BackendStateTest, ARestartKeepsTheAccountsAndEverySessionAsItWas) {
  ManualDelayedCalls clock;
  const AccountDirectory accounts = seeded_accounts(std::nullopt);
  SessionRegistry sessions{clock, 30min};
  const Account& demo = *accounts.find_by_email(demo_email);
  const TokenPair connected = sessions.open(demo.id);
  const TokenPair used = sessions.open(demo.id);
  const auto renewed = sessions.refresh(used.refresh_token);
  ASSERT_TRUE(renewed.has_value());
  clock.advance(10min);

  Restarted restarted{backend_state_text(current_state(accounts, sessions)), 10min};

  // Every seeded account must still authenticate with its original email and password, and keep
  // its id and username.
  for (const Account& account : accounts.accounts()) {
    const Account* kept = restarted.accounts.authenticate(account.email, account.password);
    ASSERT_NE(kept, nullptr) << account.email;
    EXPECT_EQ(kept->id, account.id);
    EXPECT_EQ(kept->username, account.username);
  }
  EXPECT_EQ(restarted.sessions.user_of(connected.access_token), demo.id);
  // A refresh token spent before the restart stays spent; only the renewed one still works.
  EXPECT_EQ(restarted.sessions.refresh(used.refresh_token), std::nullopt);
  EXPECT_TRUE(restarted.sessions.refresh(renewed->refresh_token).has_value());
  // The lifetime counts from the issue before the restart.
  restarted.clock.advance(20min);
  // 10 minutes before the restart plus 20 after reach the 30min lifetime exactly, so the token
  // issued at time 0 is gone. Counted from the restart instead, it would still have 10 minutes
  // left.
  EXPECT_EQ(restarted.sessions.user_of(connected.access_token), std::nullopt);
}

TEST(BackendStateTest, KeepsNoGivenPasswordAndARestartTakesTheOneGivenThen) {
  const std::string given = "given-on-the-command-line";
  const AccountDirectory accounts = seeded_accounts(given);
  // The state is built straight from the account list with no sessions; current_state is not
  // needed here.
  const std::string text =
      backend_state_text({{accounts.accounts().begin(), accounts.accounts().end()}, {}});
  // Searching the whole text shows the given password is stored nowhere in it.
  EXPECT_EQ(text.find(given), std::string::npos);
  const auto state = parse_backend_state(text);
  ASSERT_TRUE(state.has_value()) << state.error();

  // The same parsed state is restored twice, once with a demo password given and once without.
  const AccountDirectory given_again = restored_accounts(state->accounts, "given-later");
  const AccountDirectory not_given = restored_accounts(state->accounts, std::nullopt);

  const Account* demo = given_again.authenticate(demo_email, "given-later");
  ASSERT_NE(demo, nullptr);
  EXPECT_TRUE(demo->password_given);
  // Without the option the demo account gets a fresh password, which is printed and kept.
  const Account& fresh = *not_given.find_by_email(demo_email);
  EXPECT_FALSE(fresh.password_given);
  EXPECT_FALSE(fresh.password.empty());
  // Unlike a given password, the generated one does appear in the saved text.
  EXPECT_NE(backend_state_text({{fresh}, {}}).find(fresh.password), std::string::npos);
  const Account& alice = *accounts.find_by_email("alice@vornix.test");
  // Accounts other than the demo keep their stored passwords whether or not the option is given.
  EXPECT_NE(given_again.authenticate(alice.email, alice.password), nullptr);
}

// One broken state text together with the exact single-line error that parse_backend_state must
// return.
struct MalformedStateCase {
  const char* name;
  std::string text;
  std::string error;
};

void PrintTo(const MalformedStateCase& test_case, std::ostream* out) { *out << test_case.name; }

class MalformedBackendStateTest : public ::testing::TestWithParam<MalformedStateCase> {};

TEST_P(MalformedBackendStateTest, SaysWhatIsWrongInOneLine) {
  const auto state = parse_backend_state(GetParam().text);

  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error(), GetParam().error);
}

// A minimal account that passes validation. It has no "password" field, and the
// account_without_email case shows such an entry is accepted at index 0.
nlohmann::json good_account() {
  return {{"uuid", "u-1"}, {"email", "a@vornix.test"}, {"username", "a"}};
}

// A minimal session owned by the account above, issued at time 0.
nlohmann::json good_session() {
  return {{"user_uuid", "u-1"}, {"access_token", "a-1"}, {"refresh_token", "r-1"},
          {"issued_at_ms", 0}};
}

// `entry` with `name` set to `value`, or left out when `value` is null.
nlohmann::json changed(nlohmann::json entry, const char* name, const nlohmann::json& value) {
  if (value.is_null()) {
    entry.erase(name);
  } else {
    entry[name] = value;
  }
  return entry;
}

// Serialises the two arrays compactly, so the cases can build broken files from valid parts.
std::string state_text(const std::vector<nlohmann::json>& accounts,
                       const std::vector<nlohmann::json>& sessions = {}) {
  return nlohmann::json{{"accounts", accounts}, {"sessions", sessions}}.dump();
}

// In not_json the closing brace is the 14th byte, which is where the JSON library reports the
// failure. Errors name the array and the index of the first bad entry, as in accounts[1].
// issued_at_ms must be a whole number, so 1.5 is refused. Each session's user_uuid is checked
// against the accounts in the same file.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedBackendStateTest,
    ::testing::Values(
        MalformedStateCase{"not_json", R"({"accounts":[})", "malformed JSON at byte 14"},
        MalformedStateCase{"not_an_object", "[]", "not a JSON object"},
        MalformedStateCase{"no_accounts", R"({"sessions":[]})", "\"accounts\" is not an array"},
        MalformedStateCase{"no_sessions", R"({"accounts":[]})", "\"sessions\" is not an array"},
        MalformedStateCase{"account_not_an_object", state_text({7}), "accounts[0]: not an object"},
        MalformedStateCase{"account_without_email",
                      state_text({good_account(), changed(good_account(), "email", nullptr)}),
                      "accounts[1]: \"email\" is not a non-empty string"},
        MalformedStateCase{"password_not_text",
                      state_text({changed(good_account(), "password", 5)}),
                      "accounts[0]: \"password\" is not a non-empty string"},
        MalformedStateCase{"session_without_refresh_token",
                      state_text({good_account()},
                                 {changed(good_session(), "refresh_token", nullptr)}),
                      "sessions[0]: \"refresh_token\" is not a non-empty string"},
        MalformedStateCase{"fractional_issue_time",
                      state_text({good_account()}, {changed(good_session(), "issued_at_ms", 1.5)}),
                      "sessions[0]: \"issued_at_ms\" is not a whole number"},
        MalformedStateCase{"unknown_user",
                      state_text({good_account()}, {changed(good_session(), "user_uuid", "u-2")}),
                      "sessions[0]: \"user_uuid\" names no account in the file"}),
    [](const auto& test) { return std::string{test.param.name}; });

}  // namespace
}  // namespace vornix::dev_backend
