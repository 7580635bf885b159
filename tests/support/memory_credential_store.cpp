/*
 * Keeps secrets in a locked map. Switches make the store unreachable, or make it refuse writes for
 * chosen accounts.
 */
#include "support/memory_credential_store.hpp"

namespace vornix::testing {

std::optional<std::string> MemoryCredentialStore::read(std::string_view account) {
  std::scoped_lock lock{mutex_};
  // An unreachable store gives nothing, while a missing account gives an empty string, so callers
  // can tell "cannot know" from "no secret".
  if (!reachable_) return std::nullopt;
  const auto found = entries_.find(account);
  return found == entries_.end() ? std::string{} : found->second;
}

bool MemoryCredentialStore::write(std::string_view account, std::string_view secret) {
  std::scoped_lock lock{mutex_};
  // Refusals are checked before anything changes. Under new_values, write(account, "") still
  // removes the secret, but write(account, "x") fails.
  if (!reachable_ || refuses(account, secret)) return false;
  // An empty secret means removal. Removing an absent account still succeeds.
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

void MemoryCredentialStore::set_refusal(std::string_view account, Refusal refusal) {
  std::scoped_lock lock{mutex_};
  refusals_.insert_or_assign(std::string{account}, refusal);
}

std::map<std::string, std::string, std::less<>> MemoryCredentialStore::entries() const {
  std::scoped_lock lock{mutex_};
  return entries_;
}

// Called only with mutex_ already held by write().
bool MemoryCredentialStore::refuses(std::string_view account, std::string_view secret) const {
  const auto found = refusals_.find(account);
  if (found == refusals_.end()) return false;
  return found->second == Refusal::every_write ||
         (found->second == Refusal::new_values && !secret.empty());
}

}  // namespace vornix::testing
