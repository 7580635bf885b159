#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vornix {

// What became of a request from the backend.
enum class ActivityOutcome {
  pending,        // on its way to OBS, or waiting for OBS's answer
  answered,       // OBS did it
  failed,         // OBS answered that it could not
  not_connected,  // dropped: OBS was not connected, or the connection ended before the answer
  dropped,        // dropped: OBS was not keeping up
  refused,        // stopped here by the permission level
};

std::string_view activity_outcome_name(ActivityOutcome outcome);

// One request as the user sees it. Never the request's or the answer's data: they can hold
// stream keys.
struct ActivityEntry {
  std::uint64_t id = 0;
  std::chrono::system_clock::time_point time;
  std::string request_type;
  bool has_correlation_id = false;
  ActivityOutcome outcome = ActivityOutcome::pending;
  // From the request's write to OBS to its answer.
  std::optional<std::chrono::microseconds> obs_time;
  std::size_t bytes_in = 0;   // the backend's message
  std::size_t bytes_out = 0;  // OBS's answer
  // Whether the output a request toggled (the stream, a recording) runs now, when OBS's answer
  // said: a state, not data, and what tells a toggle's notice whether it started or stopped.
  std::optional<bool> output_active;

  friend bool operator==(const ActivityEntry&, const ActivityEntry&) = default;
};

// {"id","time" (ms since the epoch),"requestType","hasCorrelationId","outcome","obsMs" (or
// null),"bytesIn","bytesOut"}: an entry as the pages and the command line get it.
nlohmann::ordered_json activity_entry_json(const ActivityEntry& entry);

inline constexpr std::size_t activity_log_capacity = 500;

// The last requests from the backend, newest last, shared by both links and safe from any
// thread. It outlives the links' connections, so it tells a story across reconnections.
class ActivityLog {
 public:
  // Called with an entry each time one is added or settled, under the log's lock so that an
  // entry's news arrive in order whichever link makes them: it must not call the log.
  using Listener = std::function<void(const ActivityEntry&)>;

  explicit ActivityLog(Listener on_change = {}, std::size_t capacity = activity_log_capacity)
      : capacity_{capacity}, on_change_{std::move(on_change)} {}

  // A new entry, the oldest giving way beyond the capacity; answers its id.
  std::uint64_t add(std::string request_type, bool has_correlation_id, std::size_t bytes_in,
                    ActivityOutcome outcome = ActivityOutcome::pending);
  // The entry's outcome, once; nothing when it has given way, or is settled already.
  void settle(std::uint64_t id, ActivityOutcome outcome, std::size_t bytes_out = 0,
              std::optional<std::chrono::microseconds> obs_time = std::nullopt,
              std::optional<bool> output_active = std::nullopt);

  std::vector<ActivityEntry> entries() const;

 private:
  const std::size_t capacity_;
  const Listener on_change_;
  mutable std::mutex mutex_;
  std::deque<ActivityEntry> entries_;
  std::uint64_t last_id_ = 0;
};

}  // namespace vornix
