#pragma once

#include "store/credential_store.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace vornix {

// Keeps a credential store that can block for ever (a password prompt nobody answers, a Secret
// Service that never replies) from stalling its caller, which may be the UI thread. Every call runs
// on a thread of its own and the caller waits at most the time limit.
//
// A call that runs out of time, throws, or a read the backend answers "unreachable" makes the
// store unreachable for the back-off: calls in that time answer at once without touching the
// backend, and so do all calls while a call that ran out of time is still blocked in it, so that
// blocked threads never pile up. After that, the next call tries the backend again. A refused
// write says nothing about reachability: it is answered as it is, for the caller to look into.
class BoundedCredentialStore final : public CredentialStore {
 public:
  BoundedCredentialStore(std::shared_ptr<CredentialStore> backend,
                         std::chrono::milliseconds time_limit, std::chrono::milliseconds back_off);

  std::optional<std::string> read(std::string_view account) override;
  bool write(std::string_view account, std::string_view secret) override;

 private:
  // The backend's answer, or nothing when it could not be had in time.
  template <typename Answer, typename Call>
  std::optional<Answer> ask(Call call);

  bool may_ask_backend() const;
  void back_off(bool call_still_running);

  std::shared_ptr<CredentialStore> backend_;
  std::chrono::milliseconds time_limit_;
  std::chrono::milliseconds back_off_;
  // Shared with the calls' threads, which may outlive the store.
  std::shared_ptr<std::atomic<int>> calls_running_ = std::make_shared<std::atomic<int>>(0);
  mutable std::mutex mutex_;
  std::chrono::steady_clock::time_point retry_at_{};
  bool timed_out_call_may_run_ = false;
};

}  // namespace vornix
