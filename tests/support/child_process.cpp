/*
 * Starts a program with posix_spawn, with its standard output and error sent to files in a
 * temporary folder of its own and its environment built from this process's environment plus
 * changes. `wait_for_exit` polls `reap`, which waits without blocking and keeps the exit status,
 * so later waits give the same answer. The destructor kills and reaps the child unless it was
 * already reaped. Output can be read at any time from the files.
 */
#include "support/child_process.hpp"

#include <csignal>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vornix::testing {

namespace {

// Entries without '=' are skipped, a repeated name keeps its last value, and an empty value in
// `changes` removes the variable; the result comes out sorted by name.
std::vector<std::string> merged_environment(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text{*entry};
    const auto equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value.empty()) {
      variables.erase(name);
    } else {
      variables[name] = value;
    }
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers point into `texts`, which must neither change size nor be destroyed before the
// spawn; the trailing null ends the array as argv and envp require.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           const std::optional<std::filesystem::path>& standard_input) {
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  auto environment_texts = merged_environment(environment);
  auto argv = pointers_to(argv_texts);
  auto envp = pointers_to(environment_texts);
  const auto stdout_path = (streams_.path() / "stdout").string();
  const auto stderr_path = (streams_.path() / "stderr").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Created afresh and truncated, readable only by this user.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Declared outside the `if` so the path string lives on through the posix_spawn call.
  const auto stdin_path = standard_input ? standard_input->string() : std::string{};
  if (standard_input) {
    // Never the controlling terminal: the child only reads from it.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdin_path.c_str(),
                                     O_RDONLY | O_NOCTTY, 0);
  }
  // Nothing else of this process's: an inherited listening socket would outlive its closing here
  // and keep its port from being bound again.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // posix_spawn does no PATH search, so `program` must be a path; it returns an error number
  // instead of setting errno. A throw leaves no object, so the destructor never kills an unset
  // pid.
  const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error{"cannot start " + program + ": " + std::strerror(error)};
}

ChildProcess::~ChildProcess() {
  // A reaped pid may already belong to another process, so it is not signalled again.
  if (reaped_) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

void ChildProcess::signal(int number) const { ::kill(pid_, number); }

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds limit) {
  // `eventually` tests the condition once before checking its deadline, so a 0 ms limit is a
  // single non-blocking check.
  eventually([this] { return reap(); }, limit);
  return exit_code_;
}

bool ChildProcess::reap() {
  if (reaped_) return true;
  int status = 0;
  // waitpid gives 0 while the child runs and -1 on error; both leave it unreaped.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  reaped_ = true;
  // A child killed by a signal is reaped but keeps no exit code.
  if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
  return true;
}

// A missing output file reads as an empty string.
std::string ChildProcess::standard_output() const { return streams_.read("stdout").value_or(""); }

std::string ChildProcess::standard_error() const { return streams_.read("stderr").value_or(""); }

}  // namespace vornix::testing
