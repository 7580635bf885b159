#pragma once

#include "diagnostics/diagnostic_sink.hpp"
#include "events/event_bus.hpp"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vornix::testing {

// Diagnostic lines and events in one list, in the order they happened: "out: LINE", "err: LINE"
// and "EVENT PAYLOAD".
class Timeline final : public DiagnosticSink {
 public:
  void progress(std::string_view line) override { add("out: " + std::string{line}); }
  void failure(std::string_view line) override { add("err: " + std::string{line}); }
  void event(std::string_view name, const EventPayload& payload) {
    add(std::string{name} + " " + payload.dump());
  }

  std::vector<std::string> entries() const {
    std::scoped_lock lock{mutex_};
    return entries_;
  }

  // The entries from `first` on.
  std::vector<std::string> entries_from(std::size_t first) const {
    const auto all = entries();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
  }

  std::size_t count(std::string_view entry) const {
    std::scoped_lock lock{mutex_};
    return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), entry));
  }

 private:
  void add(std::string entry) {
    std::scoped_lock lock{mutex_};
    entries_.push_back(std::move(entry));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

}  // namespace vornix::testing
