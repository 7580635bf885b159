/*
 * Converts SIGTERM and SIGINT into a Qt signal through a socket pair. The handler writes one byte
 * to one end, and a notifier on the other end reads it on the main thread and emits
 * terminationRequested. The pair is file-scoped and shared by every instance.
 */
#include "shell/termination_signals.hpp"

#include <array>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace vornix::shell {

namespace {

// A signal handler may only write to a descriptor; the main thread reads the other end.
std::array<int, 2> signal_pipe{-1, -1};

extern "C" void on_termination_signal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signal_pipe[0], &byte, 1);
}

void handle_termination(void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject{parent} {
  // If the pair cannot be made, no handlers are installed and both signals keep their default
  // action.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_pipe.data()) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(signal_pipe[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(signal_pipe[1], &byte, 1);
    Q_EMIT terminationRequested();
  });
  handle_termination(&on_termination_signal);
}

TerminationSignals::~TerminationSignals() {
  // Handlers are reset before the descriptors close, so a late signal finds the default action,
  // not a closed end.
  handle_termination(SIG_DFL);
  notifier_.reset();
  for (int& fd : signal_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace vornix::shell
