#pragma once

#include <string>
#include <utility>

namespace vornix {

// The two tokens of a successful login or refresh. After a login the refresh token may be empty.
// A constructor rather than an aggregate for the reason given in forwarding/obs_command.hpp.
struct TokenPair {
  TokenPair() = default;
  TokenPair(std::string access_token_, std::string refresh_token_)
      : access_token{std::move(access_token_)}, refresh_token{std::move(refresh_token_)} {}

  std::string access_token;
  std::string refresh_token;

  friend bool operator==(const TokenPair&, const TokenPair&) = default;
};

}  // namespace vornix
