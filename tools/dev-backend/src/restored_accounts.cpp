/*
 * Rebuilds the directory from stored accounts in their order: the demo address takes
 * `demo_password` when one is given and is marked as given, and any other stored account without a
 * password gets a fresh random one.
 */
#include "restored_accounts.hpp"

#include "random_secret.hpp"
#include "seeded_accounts.hpp"

#include <utility>

namespace vornix::dev_backend {

AccountDirectory restored_accounts(std::vector<Account> stored,
                                   const std::optional<std::string>& demo_password) {
  AccountDirectory accounts;
  for (Account& account : stored) {
    if (account.email == demo_email && demo_password) {
      account.password = *demo_password;
      account.password_given = true;
    } else if (account.password.empty()) {
      account.password = random_password();
    }
    accounts.add(std::move(account));
  }
  return accounts;
}

}  // namespace vornix::dev_backend
