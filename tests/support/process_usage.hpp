#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace vornix::testing {

// What a running process holds, from /proc/<pid>: resident memory now and at its highest so far
// (VmRSS, VmHWM, in KiB) and open file descriptors. Zero for a process that has gone.
struct ProcessUsage {
  std::size_t rss_kib = 0;
  std::size_t peak_rss_kib = 0;
  std::size_t open_fds = 0;
};

ProcessUsage usage_of(pid_t pid);

// Resident memory with every shared page divided among the processes that map it (Rss and Pss of
// /proc/<pid>/smaps_rollup, in KiB): what the process costs the machine. Zero for a process that
// has gone.
struct ProportionalMemory {
  std::size_t rss_kib = 0;
  std::size_t pss_kib = 0;
};

ProportionalMemory proportional_memory_of(pid_t pid);

// CPU time the process has used so far, in user and kernel mode, over all its threads (utime and
// stime of /proc/<pid>/stat, so in clock ticks, usually of 10 ms). Zero for a process that has
// gone.
std::chrono::nanoseconds cpu_time_of(pid_t pid);

// The processes whose parent is `pid`, as /proc lists them now.
std::vector<pid_t> children_of(pid_t pid);

// Sets the process's VmHWM back to its VmRSS (through /proc/<pid>/clear_refs), so that a later
// reading tells the peak since then. False when the kernel did not allow it.
bool reset_peak_rss(pid_t pid);

// Samples a process's usage on a thread of its own and keeps the largest resident memory and
// descriptor count seen since the last reset.
class UsageSampler {
 public:
  UsageSampler(pid_t pid, std::chrono::milliseconds interval);
  ~UsageSampler();
  UsageSampler(const UsageSampler&) = delete;
  UsageSampler& operator=(const UsageSampler&) = delete;

  ProcessUsage highest() const;
  void reset();

 private:
  void sample();

  const pid_t pid_;
  const std::chrono::milliseconds interval_;
  mutable std::mutex mutex_;
  ProcessUsage highest_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace vornix::testing
