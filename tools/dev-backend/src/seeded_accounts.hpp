#pragma once

#include "account_directory.hpp"

#include <optional>
#include <string>

namespace vornix::dev_backend {

inline constexpr const char* demo_email = "demo@vornix.test";

// The demo account (with `demo_password`, else a fresh random one) and a few other users to find
// in the user search, each with a fresh random password. Addresses are under the reserved .test
// domain.
AccountDirectory seeded_accounts(const std::optional<std::string>& demo_password);

}  // namespace vornix::dev_backend
