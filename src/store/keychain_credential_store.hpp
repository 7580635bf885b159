#pragma once

#include "store/credential_store.hpp"

#include <string>

namespace vornix {

// The macOS Keychain: one generic password per account, under the agent's service. Calls may
// block behind a Keychain access prompt; they may come from any thread.
class KeychainCredentialStore final : public CredentialStore {
 public:
  explicit KeychainCredentialStore(std::string service);

  std::optional<std::string> read(std::string_view account) override;
  bool write(std::string_view account, std::string_view secret) override;

 private:
  bool store(std::string_view account, std::string_view secret) const;
  bool remove(std::string_view account) const;

  std::string service_;
};

}  // namespace vornix
