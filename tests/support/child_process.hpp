#pragma once

#include "support/temporary_folder.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace vornix::testing {

// A program started for a test, with its standard output and error caught in files. Killed if
// still running when the object goes.
class ChildProcess {
 public:
  // `environment` entries replace or add to this process's environment; an empty value removes
  // the variable. Standard input is read from `standard_input` (a file, or a terminal device)
  // when given, else inherited.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {},
               const std::optional<std::filesystem::path>& standard_input = std::nullopt);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number) const;

  // The exit code, or nothing when it was killed by a signal or is still running after `limit`
  // (a hang guard, not a measure of speed).
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);

  std::string standard_output() const;
  std::string standard_error() const;

 private:
  bool reap();

  TemporaryFolder streams_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::optional<int> exit_code_;
};

// Polls `condition` until it holds or `limit` passes; answers whether it held.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds{10}) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds{20});
  }
  return true;
}

}  // namespace vornix::testing
