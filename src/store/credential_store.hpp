#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vornix {

// The operating system's secret store, holding one secret per account of the agent's service.
// Calls may block; see BoundedCredentialStore for how the agent keeps that in check.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The stored secret, empty when the account has none; nothing when the store cannot be reached.
  virtual std::optional<std::string> read(std::string_view account) = 0;

  // Stores the secret, or removes the entry when it is empty. False when the store cannot be
  // reached or refused it.
  virtual bool write(std::string_view account, std::string_view secret) = 0;
};

}  // namespace vornix
