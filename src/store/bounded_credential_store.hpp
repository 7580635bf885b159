#pragma once

#include "store/credential_store.hpp"

#include <atomic>
#include <chrono>
#include <memory>

namespace vornix {

// Keeps a credential store that can block for ever (a password prompt nobody answers, a Secret
// Service that never replies) from stalling its caller, which may be the UI thread. Every call runs
// on a thread of its own and the caller waits at most the time limit. The first call that runs out
// of time, or that the backend answers "unreachable", makes the store unreachable for the rest of
// the session: later calls answer at once without touching the backend, so the secrets stay in
// memory only.
class BoundedCredentialStore final : public CredentialStore {
 public:
  BoundedCredentialStore(std::shared_ptr<CredentialStore> backend,
                         std::chrono::milliseconds time_limit);

  std::optional<std::string> read(std::string_view account) override;
  bool write(std::string_view account, std::string_view secret) override;

 private:
  template <typename Answer, typename Call>
  Answer ask(Call call);

  std::shared_ptr<CredentialStore> backend_;
  std::chrono::milliseconds time_limit_;
  std::atomic<bool> unreachable_{false};
};

}  // namespace vornix
