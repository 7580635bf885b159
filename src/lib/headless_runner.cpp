#include "lib/headless_runner.hpp"

#include <csignal>
#include <utility>

#include <pthread.h>

namespace vornix {

namespace {

sigset_t termination_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

int run_headless(AgentOptions options) {
  // Blocked before the runtime's threads start, so they inherit the mask and the signals are
  // only ever taken by the wait below.
  const sigset_t signals = termination_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // Without pages, nobody else would renew a session that the backend stops accepting.
  options.keeps_session_alive = true;
  Agent agent{std::move(options)};
  int received = 0;
  while (sigwait(&signals, &received) != 0) {
  }
  return 0;
}

}  // namespace vornix
