/*
 * Holds accounts in a deque and finds them by scanning in order: by e-mail without regard to case,
 * by id or username exactly. Sign-in looks the account up by e-mail, then compares passwords in
 * time that does not depend on where they differ.
 */
#include "account_directory.hpp"

#include "text_case.hpp"

#include <openssl/crypto.h>

#include <utility>

namespace vornix::dev_backend {

namespace {

// Takes as long for a near miss as for a wild guess.
bool same_password(std::string_view stored, std::string_view presented) {
  // The lengths are compared first, so CRYPTO_memcmp only ever gets equal-length buffers. A
  // password of another length is refused at once, which reveals only that the length differs.
  return stored.size() == presented.size() &&
         CRYPTO_memcmp(stored.data(), presented.data(), stored.size()) == 0;
}

}  // namespace

const Account& AccountDirectory::add(Account account) {
  // emplace_back on a deque keeps references to existing elements valid, so pointers handed out
  // earlier stay usable.
  return accounts_.emplace_back(std::move(account));
}

const Account* AccountDirectory::authenticate(std::string_view email,
                                              std::string_view password) const {
  const Account* account = find_by_email(email);
  return account != nullptr && same_password(account->password, password) ? account : nullptr;
}

const Account* AccountDirectory::find_by_email(std::string_view email) const {
  for (const auto& account : accounts_) {
    // If two stored addresses differ only by case, the one added first is found.
    if (equal_ignoring_case(account.email, email)) return &account;
  }
  return nullptr;
}

const Account* AccountDirectory::find_by_id(std::string_view id) const {
  for (const auto& account : accounts_) {
    if (account.id == id) return &account;
  }
  return nullptr;
}

const Account* AccountDirectory::find_by_username(std::string_view username) const {
  for (const auto& account : accounts_) {
    if (account.username == username) return &account;
  }
  return nullptr;
}

}  // namespace vornix::dev_backend
