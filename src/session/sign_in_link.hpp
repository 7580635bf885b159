#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vornix {

// The session a sign-in link hands over: vornix://auth?token=...&refresh_token=...
struct SignInLink {
  std::string token;  // may be empty: the link said token=
  std::optional<std::string> refresh_token;

  friend bool operator==(const SignInLink&, const SignInLink&) = default;
};

// The tokens of a sign-in link: scheme "vornix", host "auth", any path, a form-encoded query
// whose first "token" is required and first "refresh_token" optional (bytes that are not UTF-8
// become U+FFFD). Nothing for anything else: such links are ignored.
std::optional<SignInLink> parse_sign_in_link(std::string_view url);

}  // namespace vornix
