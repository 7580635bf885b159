#pragma once

#include "store/credential_store.hpp"

#include <string>

namespace vornix {

// The Secret Service (gnome-keyring, KWallet, ...) reached through libsecret. Each entry carries the
// attributes "service" and "account" and lives in the default collection. Calls block until the
// service answers, possibly for ever behind an unanswered unlock prompt; they may come from any
// thread.
class LibsecretCredentialStore final : public CredentialStore {
 public:
  explicit LibsecretCredentialStore(std::string service);

  std::optional<std::string> read(std::string_view account) override;
  bool write(std::string_view account, std::string_view secret) override;

 private:
  bool store(const std::string& account, const std::string& secret) const;
  bool clear(const std::string& account) const;

  std::string service_;
};

}  // namespace vornix
