#include "support/memory_credential_store.hpp"

namespace vornix::testing {

std::optional<std::string> MemoryCredentialStore::read(std::string_view account) {
  std::scoped_lock lock{mutex_};
  if (!reachable_) return std::nullopt;
  const auto found = entries_.find(account);
  return found == entries_.end() ? std::string{} : found->second;
}

bool MemoryCredentialStore::write(std::string_view account, std::string_view secret) {
  std::scoped_lock lock{mutex_};
  if (!reachable_) return false;
  if (secret.empty()) {
    if (const auto found = entries_.find(account); found != entries_.end()) entries_.erase(found);
  } else {
    entries_.insert_or_assign(std::string{account}, std::string{secret});
  }
  return true;
}

void MemoryCredentialStore::set_reachable(bool reachable) {
  std::scoped_lock lock{mutex_};
  reachable_ = reachable;
}

std::map<std::string, std::string, std::less<>> MemoryCredentialStore::entries() const {
  std::scoped_lock lock{mutex_};
  return entries_;
}

}  // namespace vornix::testing
