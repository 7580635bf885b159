#include "store/bounded_credential_store.hpp"

#include <future>
#include <string>
#include <thread>
#include <utility>

namespace vornix {

namespace {

// The body of a call's own thread. A backend that throws leaves the promise without an answer:
// an exception leaving this thread would end the process.
template <typename Answer, typename Call>
void answer_call(std::promise<std::optional<Answer>>& promise, Call& call,
                 CredentialStore& backend) {
  std::optional<Answer> answer;
  try {
    answer = call(backend);
  } catch (...) {
  }
  promise.set_value(std::move(answer));
}

}  // namespace

BoundedCredentialStore::BoundedCredentialStore(std::shared_ptr<CredentialStore> backend,
                                               std::chrono::milliseconds time_limit,
                                               std::chrono::milliseconds back_off)
    : backend_{std::move(backend)}, time_limit_{time_limit}, back_off_{back_off} {}

std::optional<std::string> BoundedCredentialStore::read(std::string_view account) {
  auto answer = ask<std::optional<std::string>>(
      [account = std::string{account}](CredentialStore& backend) { return backend.read(account); });
  if (!answer) return std::nullopt;
  if (!*answer) back_off(false);
  return std::move(*answer);
}

bool BoundedCredentialStore::write(std::string_view account, std::string_view secret) {
  return ask<bool>([account = std::string{account}, secret = std::string{secret}](
                       CredentialStore& backend) { return backend.write(account, secret); })
      .value_or(false);
}

template <typename Answer, typename Call>
std::optional<Answer> BoundedCredentialStore::ask(Call call) {
  if (!may_ask_backend()) return std::nullopt;
  bool started = false;
  try {
    std::promise<std::optional<Answer>> promise;
    auto answer = promise.get_future();
    ++*calls_running_;
    // The thread owns everything it touches, so a call that outlives its caller, the store and
    // even main() finds it all still alive; it is detached because nobody may wait for it.
    std::thread{[backend = backend_, running = calls_running_, call = std::move(call),
                 promise = std::move(promise)]() mutable {
      answer_call(promise, call, *backend);
      --*running;
    }}.detach();
    started = true;
    if (answer.wait_for(time_limit_) == std::future_status::ready) {
      if (auto received = answer.get()) return received;
    }
  } catch (...) {
    // No thread could be started: as good as unreachable.
    if (!started) --*calls_running_;
  }
  back_off(started);
  return std::nullopt;
}

bool BoundedCredentialStore::may_ask_backend() const {
  std::scoped_lock lock{mutex_};
  if (timed_out_call_may_run_ && calls_running_->load() > 0) return false;
  return std::chrono::steady_clock::now() >= retry_at_;
}

void BoundedCredentialStore::back_off(bool call_still_running) {
  std::scoped_lock lock{mutex_};
  retry_at_ = std::chrono::steady_clock::now() + back_off_;
  timed_out_call_may_run_ = call_still_running;
}

}  // namespace vornix
