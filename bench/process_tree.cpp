/*
 * Walks a process tree depth-first from a root using an explicit stack filled from children_of. A
 * visitor that returns false stops the whole walk. memory_of_tree sums RSS and PSS over every
 * process visited, and process_in_tree stops at the first process whose executable's file name
 * matches.
 */
#include "process_tree.hpp"

#include "support/process_usage.hpp"

#include <string>
#include <system_error>
#include <vector>

namespace vornix::bench {

namespace {

template <class Visit>
void visit_tree(pid_t root, Visit visit) {
  std::vector<pid_t> waiting{root};
  while (!waiting.empty()) {
    const pid_t pid = waiting.back();
    waiting.pop_back();
    if (!visit(pid)) return;
    for (const pid_t child : testing::children_of(pid)) waiting.push_back(child);
  }
}

}  // namespace

MemoryFigures memory_of_tree(pid_t root) {
  MemoryFigures total;
  visit_tree(root, [&total](pid_t pid) {
    const auto memory = testing::proportional_memory_of(pid);
    ++total.processes;
    total.rss_kib += memory.rss_kib;
    total.pss_kib += memory.pss_kib;
    return true;
  });
  return total;
}

std::optional<pid_t> process_in_tree(pid_t root, const std::filesystem::path& program_name) {
  std::optional<pid_t> found;
  visit_tree(root, [&](pid_t pid) {
    std::error_code ignored;
    // On a read error the path is empty, so a process that has exited or cannot be inspected never
    // matches.
    if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored).filename() == program_name) {
      found = pid;
    }
    // Returning false once found ends the walk, so the first match in visiting order wins.
    return !found;
  });
  return found;
}

}  // namespace vornix::bench
