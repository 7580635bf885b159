#pragma once

#include "bench_figures.hpp"

#include <filesystem>
#include <optional>

#include <sys/types.h>

namespace vornix::bench {

// The memory of a process and of every process it started, added up: what the agent costs is
// what all of its processes cost.
MemoryFigures memory_of_tree(pid_t root);

// The first process in the tree under `root` (itself included) running the program named
// `program_name`.
std::optional<pid_t> process_in_tree(pid_t root, const std::filesystem::path& program_name);

}  // namespace vornix::bench
