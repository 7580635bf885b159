#include "store/stored_secrets.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace vornix {

StoredSecrets::StoredSecrets(CredentialStore& store, DiagnosticSink* diagnostics)
    : store_{store}, diagnostics_{diagnostics} {}

CredentialStoreStatus StoredSecrets::read_into(AgentSettings& settings) {
  auto status = CredentialStoreStatus::keeps_secrets;
  for (std::size_t i = 0; i < secret_accounts.size(); ++i) {
    const auto& [account, field] = secret_accounts[i];
    std::string& secret = settings.*field;
    unread_[i] = false;
    if (!secret.empty()) continue;
    const auto stored = store_.read(account);
    if (stored) {
      secret = *stored;
    } else {
      unread_[i] = true;
      status = CredentialStoreStatus::unreachable;
    }
  }
  return status;
}

CredentialStoreStatus StoredSecrets::write_from(const AgentSettings& settings) {
  auto status = CredentialStoreStatus::keeps_secrets;
  for (std::size_t i = 0; i < secret_accounts.size(); ++i) {
    const auto& [account, field] = secret_accounts[i];
    const std::string& secret = settings.*field;
    if (unread_[i] && secret.empty()) continue;
    unread_[i] = false;
    // Once the store is out of reach, asking it again within the same save only costs time.
    if (status == CredentialStoreStatus::unreachable) continue;
    status = worse_of(status, write_one(account, secret));
  }
  return status;
}

CredentialStoreStatus StoredSecrets::write_one(std::string_view account, const std::string& secret) {
  if (store_.write(account, secret)) return CredentialStoreStatus::keeps_secrets;
  const auto stored = store_.read(account);
  if (!stored) return CredentialStoreStatus::unreachable;
  if (*stored == secret) return CredentialStoreStatus::keeps_secrets;
  return refused(account, secret, *stored);
}

// The store answers but would not take the value: what a restart reads must not be an older one.
CredentialStoreStatus StoredSecrets::refused(std::string_view account, const std::string& secret,
                                             const std::string& stored) {
  if (stored.empty()) {
    report(account, "the credential store refused the new value; it holds none, so the next start "
                    "finds none");
  } else if (!secret.empty() && store_.write(account, "")) {
    report(account, "the credential store refused the new value; removed the previous one, so the "
                    "next start finds none");
  } else {
    report(account, "the credential store refused the new value and kept the previous one: the "
                    "next start will find that one");
  }
  return CredentialStoreStatus::refused;
}

void StoredSecrets::report(std::string_view account, std::string_view outcome) const {
  if (diagnostics_ == nullptr) return;
  diagnostics_->failure(std::string{"[Store] "}.append(account).append(": ").append(outcome));
}

}  // namespace vornix
