#pragma once

#include "store/agent_settings.hpp"

#include <array>
#include <string>
#include <string_view>

namespace vornix {

// The settings fields kept in the credential store, each under its JSON key as account name.
struct SecretAccount {
  std::string_view account;
  std::string AgentSettings::*field;
};

inline constexpr std::array<SecretAccount, 3> secret_accounts{{
    {"obsPassword", &AgentSettings::obs_password},
    {"accessToken", &AgentSettings::access_token},
    {"refreshToken", &AgentSettings::refresh_token},
}};

}  // namespace vornix
