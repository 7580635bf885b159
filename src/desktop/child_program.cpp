#include "desktop/child_program.hpp"

#include "platform/platform.hpp"

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vornix {

Result<ChildProgram> ChildProgram::start(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments) {
  std::vector<std::string> strings{program.string()};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : strings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // The agent blocks its termination signals to take them in one place; a child starts with a
  // clear mask and its own handlers.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  short flags = POSIX_SPAWN_SETSIGMASK;
  // A child gets the standard three descriptors and nothing else: whatever a library opened
  // without close-on-exec (asio's sockets, the links to the backend and to OBS among them) stays
  // with the agent.
  posix_spawn_file_actions_t descriptors;
  posix_spawn_file_actions_init(&descriptors);
  platform::pass_only_standard_descriptors(descriptors, flags);
  posix_spawnattr_setflags(&attributes, flags);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, argv[0], &descriptors, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&descriptors);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return failure<ChildProgram>("cannot start " + program.string() + ": " + std::strerror(error));
  return ChildProgram{pid};
}

ChildProgram::ChildProgram(ChildProgram&& other) noexcept
    : pid_{std::exchange(other.pid_, -1)}, crashed_{other.crashed_} {}

ChildProgram& ChildProgram::operator=(ChildProgram&& other) noexcept {
  if (this != &other) {
    end_within(std::chrono::milliseconds{0});
    pid_ = std::exchange(other.pid_, -1);
    crashed_ = other.crashed_;
  }
  return *this;
}

ChildProgram::~ChildProgram() { end_within(std::chrono::milliseconds{0}); }

bool ChildProgram::ended() {
  if (pid_ < 0) return true;
  int status = 0;
  const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
  if (reaped == 0) return false;
  // Reaped, or not ours to reap any more (ECHILD): either way it has gone.
  crashed_ = reaped == pid_ && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  pid_ = -1;
  return true;
}

void ChildProgram::end_within(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{10});
  }
}

}  // namespace vornix
