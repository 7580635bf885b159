#include "cli/terminal_password.hpp"

#include <array>
#include <csignal>
#include <iostream>

#include <termios.h>
#include <unistd.h>

namespace vornix {

namespace {

// Signals that would otherwise end the process with the terminal left silent.
constexpr std::array interrupting_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminal's settings before echo went off, for the signal handler; one prompt at a time.
termios terminal_before_prompt{};

void restore_terminal_and_reraise(int signal) {
  tcsetattr(STDIN_FILENO, TCSANOW, &terminal_before_prompt);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Turns echo off on the terminal of standard input for its lifetime, but still shows the line
// break, so the next output starts on a line of its own.
class EchoOff {
 public:
  EchoOff() {
    active_ = tcgetattr(STDIN_FILENO, &terminal_before_prompt) == 0;
    if (!active_) return;
    struct sigaction restoring {};
    restoring.sa_handler = &restore_terminal_and_reraise;
    sigemptyset(&restoring.sa_mask);
    for (std::size_t i = 0; i < interrupting_signals.size(); ++i) {
      sigaction(interrupting_signals[i], &restoring, &previous_actions_[i]);
    }
    termios quiet = terminal_before_prompt;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= static_cast<tcflag_t>(ECHONL);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }

  ~EchoOff() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal_before_prompt);
    for (std::size_t i = 0; i < interrupting_signals.size(); ++i) {
      sigaction(interrupting_signals[i], &previous_actions_[i], nullptr);
    }
  }

  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
  std::array<struct sigaction, interrupting_signals.size()> previous_actions_{};
};

std::optional<std::string> read_line() {
  std::string line;
  if (!std::getline(std::cin, line) && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::optional<std::string> read_password(std::string_view prompt) {
  if (!isatty(STDIN_FILENO)) return read_line();
  // Echo goes off first: whatever is typed once the prompt shows stays hidden.
  const EchoOff echo_off;
  std::cerr << prompt << std::flush;
  return read_line();
}

}  // namespace vornix
