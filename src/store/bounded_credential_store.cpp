#include "store/bounded_credential_store.hpp"

#include <future>
#include <string>
#include <thread>
#include <utility>

namespace vornix {

namespace {

// Both answers (an optional secret, a success flag) test false exactly when the store was
// unreachable, and that is also their value-initialised state.
template <typename Answer>
bool reached(const Answer& answer) {
  return static_cast<bool>(answer);
}

// The body of a call's own thread. A backend that throws counts as unreachable: an exception
// leaving this thread would end the process.
template <typename Answer, typename Call>
void answer_call(std::promise<Answer>& promise, Call& call, CredentialStore& backend) {
  Answer answer{};
  try {
    answer = call(backend);
  } catch (...) {
  }
  promise.set_value(std::move(answer));
}

}  // namespace

BoundedCredentialStore::BoundedCredentialStore(std::shared_ptr<CredentialStore> backend,
                                               std::chrono::milliseconds time_limit)
    : backend_{std::move(backend)}, time_limit_{time_limit} {}

std::optional<std::string> BoundedCredentialStore::read(std::string_view account) {
  return ask<std::optional<std::string>>(
      [account = std::string{account}](CredentialStore& backend) { return backend.read(account); });
}

bool BoundedCredentialStore::write(std::string_view account, std::string_view secret) {
  return ask<bool>([account = std::string{account}, secret = std::string{secret}](
                       CredentialStore& backend) { return backend.write(account, secret); });
}

template <typename Answer, typename Call>
Answer BoundedCredentialStore::ask(Call call) {
  if (unreachable_.load()) return Answer{};
  try {
    std::promise<Answer> promise;
    auto answer = promise.get_future();
    // The thread owns everything it touches, so a call that outlives its caller, the store and
    // even main() finds it all still alive; it is detached because nobody may wait for it.
    std::thread{[backend = backend_, call = std::move(call), promise = std::move(promise)]() mutable {
      answer_call(promise, call, *backend);
    }}.detach();
    if (answer.wait_for(time_limit_) == std::future_status::ready) {
      Answer received = answer.get();
      if (reached(received)) return received;
    }
  } catch (...) {
    // No thread could be started: as good as unreachable.
  }
  unreachable_.store(true);
  return Answer{};
}

}  // namespace vornix
