#pragma once

#include "vocabulary/result.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vornix {

// One of the agent's own programs (the tray, the window), started as a child with the agent's
// environment, standard input and output, and no other descriptor of the agent's. Whoever starts one reaps it: `ended` after each SIGCHLD, `end_within`
// at the latest when the agent stops.
class ChildProgram {
 public:
  static Result<ChildProgram> start(const std::filesystem::path& program, const std::vector<std::string>& arguments);

  ChildProgram(ChildProgram&& other) noexcept;
  ChildProgram& operator=(ChildProgram&& other) noexcept;
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  // Ends a child still running at once (SIGKILL) and reaps it: none outlives its owner.
  ~ChildProgram();

  // Reaps the child when it has ended, without waiting. True once it has; `crashed` then says
  // whether it ended by a signal or with a non-zero code.
  bool ended();
  bool crashed() const { return crashed_; }

  // Waits up to `limit` for the child to end by itself (it has been asked to), then kills it.
  void end_within(std::chrono::milliseconds limit);

 private:
  explicit ChildProgram(pid_t pid) : pid_{pid} {}

  pid_t pid_ = -1;
  bool crashed_ = false;
};

}  // namespace vornix
