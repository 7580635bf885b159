#pragma once

#include "account_directory.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vornix::dev_backend {

// The accounts of a state file, with their ids and generated passwords, so that earlier sessions
// and printed passwords stay valid. `demo_password`, when given, replaces the demo account's;
// an account kept without a password (it was given on an earlier start) gets a fresh random one.
AccountDirectory restored_accounts(std::vector<Account> stored,
                                   const std::optional<std::string>& demo_password);

}  // namespace vornix::dev_backend
