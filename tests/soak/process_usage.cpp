#include "soak/process_usage.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace vornix::testing {

namespace {

// A "Name:   1234 kB" line of /proc/<pid>/status, or 0 when it is not there.
std::size_t status_kib(const std::string& status_text, const std::string& name) {
  const auto at = status_text.find("\n" + name + ":");
  if (at == std::string::npos) return 0;
  return std::stoull(status_text.substr(at + name.size() + 2));
}

}  // namespace

ProcessUsage usage_of(pid_t pid) {
  const std::filesystem::path process = "/proc/" + std::to_string(pid);
  std::ifstream status{process / "status"};
  const std::string text{std::istreambuf_iterator<char>{status}, {}};
  ProcessUsage usage{status_kib(text, "VmRSS"), status_kib(text, "VmHWM"), 0};
  std::error_code ignored;
  for (auto entry = std::filesystem::directory_iterator{process / "fd", ignored};
       entry != std::filesystem::directory_iterator{}; entry.increment(ignored)) {
    ++usage.open_fds;
  }
  return usage;
}

bool reset_peak_rss(pid_t pid) {
  std::ofstream clear_refs{"/proc/" + std::to_string(pid) + "/clear_refs"};
  clear_refs << "5";
  clear_refs.flush();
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
  stopping_ = true;
  thread_.join();
}

ProcessUsage UsageSampler::highest() const {
  std::scoped_lock lock{mutex_};
  return highest_;
}

void UsageSampler::reset() {
  std::scoped_lock lock{mutex_};
  highest_ = {};
}

void UsageSampler::sample() {
  const ProcessUsage now = usage_of(pid_);
  std::scoped_lock lock{mutex_};
  highest_.rss_kib = std::max(highest_.rss_kib, now.rss_kib);
  highest_.peak_rss_kib = std::max(highest_.peak_rss_kib, now.peak_rss_kib);
  highest_.open_fds = std::max(highest_.open_fds, now.open_fds);
}

}  // namespace vornix::testing
