#pragma once

#include "account.hpp"

#include <deque>
#include <string_view>

namespace vornix::dev_backend {

// Every account the backend knows. Accounts are only ever added, so the references it hands out
// stay valid for its whole life.
class AccountDirectory {
 public:
  const Account& add(Account account);

  // E-mail addresses are compared without regard to case; passwords exactly.
  const Account* authenticate(std::string_view email, std::string_view password) const;

  const Account* find_by_email(std::string_view email) const;
  const Account* find_by_id(std::string_view id) const;
  const Account* find_by_username(std::string_view username) const;

  const std::deque<Account>& accounts() const { return accounts_; }

 private:
  std::deque<Account> accounts_;
};

}  // namespace vornix::dev_backend
