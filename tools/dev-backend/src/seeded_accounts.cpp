/*
 * Builds a fresh directory: the demo account plus a fixed list of other users, each with a new
 * random uuid. Only the demo account can take a given password; it is flagged so that it is not
 * printed again.
 */
#include "seeded_accounts.hpp"

#include "random_secret.hpp"

#include "vocabulary/random_uuid.hpp"

namespace vornix::dev_backend {

AccountDirectory seeded_accounts(const std::optional<std::string>& demo_password) {
  struct OtherUser {
    const char* username;
    const char* email;
  };
  // One name in mixed case, to show that the search ignores case.
  constexpr OtherUser others[] = {{"alice_live", "alice@vornix.test"},
                                  {"bob_builds", "bob@vornix.test"},
                                  {"carol_cuts", "carol@vornix.test"},
                                  {"DaveOnAir", "dave@vornix.test"}};

  AccountDirectory accounts;
  // password_given is true exactly when `demo_password` was passed.
  accounts.add({random_uuid(), demo_email, "demo_streamer",
                demo_password.value_or(random_password()), demo_password.has_value()});
  for (const auto& other : others) {
    accounts.add({random_uuid(), other.email, other.username, random_password()});
  }
  return accounts;
}

}  // namespace vornix::dev_backend
