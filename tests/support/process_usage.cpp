/*
 * Reads a process's memory, descriptors, CPU time and children from /proc. A process that has gone
 * leaves empty text or an empty directory, which every reader turns into zero or nothing.
 * UsageSampler polls usage_of on its own thread and folds each reading into running maxima under a
 * mutex.
 */
#include "support/process_usage.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace vornix::testing {

namespace {

// A "Name:   1234 kB" line of /proc/<pid>/status, or 0 when it is not there.
std::size_t status_kib(const std::string& status_text, const std::string& name) {
  // Looking for "\n" before the name keeps a line whose name merely ends with the wanted one from
  // matching.
  const auto at = status_text.find("\n" + name + ":");
  if (at == std::string::npos) return 0;
  // Skips the newline, the name and the colon. From "\nVmRSS:   1234 kB", stoull skips the spaces
  // and stops at " kB", giving 1234.
  return std::stoull(status_text.substr(at + name.size() + 2));
}

// A "Name:   1234 kB" line of /proc/<pid>/smaps_rollup, which starts at the beginning of a line
// like those of status but may be the file's first.
std::size_t rollup_kib(const std::string& rollup_text, const std::string& name) {
  return status_kib("\n" + rollup_text, name);
}

std::string text_of(const std::filesystem::path& file) {
  std::ifstream stream{file};
  return {std::istreambuf_iterator<char>{stream}, {}};
}

// The fields of /proc/<pid>/stat after the command name, which is in parentheses and may hold
// spaces and parentheses itself: the first is the state, field 3 of proc(5).
std::vector<std::string> stat_fields_after_name(pid_t pid) {
  const std::string text = text_of("/proc/" + std::to_string(pid) + "/stat");
  // The last ')' is used because the command name itself may contain ')'. A vanished process gives
  // empty text, so no fields.
  const auto name_end = text.rfind(')');
  if (name_end == std::string::npos) return {};
  std::istringstream rest{text.substr(name_end + 1)};
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// Indexes into stat_fields_after_name: proc(5) numbers the fields from 1, and the state is 3.
constexpr std::size_t parent_field = 4 - 3;
// fields[0] is field 3, so utime (field 14) is index 11 and stime (field 15) is index 12.
constexpr std::size_t utime_field = 14 - 3;
constexpr std::size_t stime_field = 15 - 3;

}  // namespace

ProcessUsage usage_of(pid_t pid) {
  const std::filesystem::path process = "/proc/" + std::to_string(pid);
  std::ifstream status{process / "status"};
  const std::string text{std::istreambuf_iterator<char>{status}, {}};
  // Empty text for a vanished process makes both memory readings 0.
  ProcessUsage usage{status_kib(text, "VmRSS"), status_kib(text, "VmHWM"), 0};
  std::error_code ignored;
  // The error-code overload makes a missing fd directory yield an end iterator, so the count stays
  // 0.
  for (auto entry = std::filesystem::directory_iterator{process / "fd", ignored};
       entry != std::filesystem::directory_iterator{}; entry.increment(ignored)) {
    ++usage.open_fds;
  }
  return usage;
}

ProportionalMemory proportional_memory_of(pid_t pid) {
  const std::string text = text_of("/proc/" + std::to_string(pid) + "/smaps_rollup");
  return {rollup_kib(text, "Rss"), rollup_kib(text, "Pss")};
}

std::chrono::nanoseconds cpu_time_of(pid_t pid) {
  const auto fields = stat_fields_after_name(pid);
  // Fewer fields means the process has gone, so the result is zero.
  if (fields.size() <= stime_field) return {};
  const auto ticks = std::stoull(fields[utime_field]) + std::stoull(fields[stime_field]);
  const auto ticks_per_second = static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK));
  // With 100 ticks per second, each tick is 10,000,000 ns, so utime 30 plus stime 20 gives
  // 500,000,000 ns.
  return std::chrono::nanoseconds{ticks * (1'000'000'000ULL / ticks_per_second)};
}

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code ignored;
  for (auto entry = std::filesystem::directory_iterator{"/proc", ignored};
       entry != std::filesystem::directory_iterator{}; entry.increment(ignored)) {
    const std::string name = entry->path().filename().string();
    // Skips entries that are not all digits, such as "self".
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t candidate = static_cast<pid_t>(std::stol(name));
    const auto fields = stat_fields_after_name(candidate);
    // The parent is compared as text. A process that exits between listing and reading has no
    // fields and is skipped.
    if (fields.size() > parent_field && fields[parent_field] == std::to_string(pid)) {
      children.push_back(candidate);
    }
  }
  return children;
}

bool reset_peak_rss(pid_t pid) {
  std::ofstream clear_refs{"/proc/" + std::to_string(pid) + "/clear_refs"};
  clear_refs << "5";
  clear_refs.flush();
  // good() is false if the file could not be opened or the kernel rejected the write.
  return clear_refs.good();
}

UsageSampler::UsageSampler(pid_t pid, std::chrono::milliseconds interval)
    : pid_{pid}, interval_{interval}, thread_{[this] {
        while (!stopping_) {
          sample();
          std::this_thread::sleep_for(interval_);
        }
      }} {}

UsageSampler::~UsageSampler() {
  // The thread notices the flag only after its current sleep, so destruction can take up to one
  // interval.
  stopping_ = true;
  thread_.join();
}

ProcessUsage UsageSampler::highest() const {
  std::scoped_lock lock{mutex_};
  return highest_;
}

void UsageSampler::reset() {
  std::scoped_lock lock{mutex_};
  // Maxima start again from zero; the next sample refills them.
  highest_ = {};
}

void UsageSampler::sample() {
  // The /proc read happens outside the lock, so highest() and reset() are not held up by it.
  const ProcessUsage now = usage_of(pid_);
  std::scoped_lock lock{mutex_};
  highest_.rss_kib = std::max(highest_.rss_kib, now.rss_kib);
  highest_.peak_rss_kib = std::max(highest_.peak_rss_kib, now.peak_rss_kib);
  highest_.open_fds = std::max(highest_.open_fds, now.open_fds);
}

}  // namespace vornix::testing
