#pragma once

#include "diagnostics/diagnostic_sink.hpp"
#include "store/agent_settings.hpp"
#include "store/credential_store.hpp"
#include "store/credential_store_status.hpp"
#include "store/secret_accounts.hpp"

#include <array>
#include <string>
#include <string_view>

namespace vornix {

// The record's secrets in the credential store, and what this session knows of the entries.
// A failed write is followed by a read, which tells a store that cannot be reached from one that
// refused the value and shows what the next start would find: an older secret left behind is
// removed, so that a restart never brings back a previous session or account.
class StoredSecrets {
 public:
  // `diagnostics` may be null: the decisions are then not reported.
  StoredSecrets(CredentialStore& store, DiagnosticSink* diagnostics);

  // Fills every empty secret of `settings` from the store.
  CredentialStoreStatus read_into(AgentSettings& settings);

  // Stores every secret of `settings`, removing the entries of empty ones. An entry that could not
  // be read is left alone until this session gives it a value, so that a blank it never replaced
  // does not delete the secret a later session will find.
  CredentialStoreStatus write_from(const AgentSettings& settings);

 private:
  CredentialStoreStatus write_one(std::string_view account, const std::string& secret);
  CredentialStoreStatus refused(std::string_view account, const std::string& secret,
                                const std::string& stored);
  void report(std::string_view account, std::string_view outcome) const;

  CredentialStore& store_;
  DiagnosticSink* diagnostics_;
  std::array<bool, secret_accounts.size()> unread_{};
};

}  // namespace vornix
