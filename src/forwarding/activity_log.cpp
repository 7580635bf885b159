/*
 * Keeps a bounded log of requests and turns entries into JSON. add appends a pending entry with a
 * fresh id and drops the oldest past the capacity, and settle later fills in that entry's outcome.
 * Each change reaches the listener while the mutex is held.
 */
#include "forwarding/activity_log.hpp"

#include <algorithm>
#include <utility>

namespace vornix {

std::string_view activity_outcome_name(ActivityOutcome outcome) {
  switch (outcome) {
    case ActivityOutcome::pending: return "pending";
    case ActivityOutcome::answered: return "answered";
    case ActivityOutcome::failed: return "failed";
    case ActivityOutcome::not_connected: return "not_connected";
    case ActivityOutcome::dropped: return "dropped";
    case ActivityOutcome::refused: return "refused";
  }
  // Reached only for a value outside the enumerators, which yields an empty name.
  return {};
}

nlohmann::ordered_json activity_entry_json(const ActivityEntry& entry) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const auto since_epoch = duration_cast<milliseconds>(entry.time.time_since_epoch()).count();
  nlohmann::ordered_json obs_ms;  // null until OBS has answered
  // Microseconds become fractional milliseconds: 1500 µs gives 1.5.
  if (entry.obs_time) obs_ms = static_cast<double>(entry.obs_time->count()) / 1000.0;
  return {{"id", entry.id},
          {"time", since_epoch},
          {"requestType", entry.request_type},
          {"hasCorrelationId", entry.has_correlation_id},
          {"outcome", activity_outcome_name(entry.outcome)},
          {"obsMs", obs_ms},
          {"bytesIn", entry.bytes_in},
          {"bytesOut", entry.bytes_out}};
}

std::uint64_t ActivityLog::add(std::string request_type, bool has_correlation_id, std::size_t bytes_in,
                               ActivityOutcome outcome) {
  std::scoped_lock lock{mutex_};
  // Ids start at 1 and only grow, so the deque stays sorted by id, which the search in settle
  // relies on.
  entries_.push_back(ActivityEntry{.id = ++last_id_,
                                   .time = std::chrono::system_clock::now(),
                                   .request_type = std::move(request_type),
                                   .has_correlation_id = has_correlation_id,
                                   .outcome = outcome,
                                   .obs_time = std::nullopt,
                                   .bytes_in = bytes_in,
                                   .bytes_out = 0,
                                   .output_active = std::nullopt});
  // With a capacity of 500, the 501st entry pushes out the first, whose id settle then no longer
  // finds.
  if (entries_.size() > capacity_) entries_.pop_front();
  if (on_change_) on_change_(entries_.back());
  return last_id_;
}

void ActivityLog::settle(std::uint64_t id, ActivityOutcome outcome, std::size_t bytes_out,
                         std::optional<std::chrono::microseconds> obs_time, std::optional<bool> output_active) {
  std::scoped_lock lock{mutex_};
  // Ids grow with the entries, so the entry is found by halves.
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), id,
                                      [](const ActivityEntry& entry, std::uint64_t wanted) { return entry.id < wanted; });
  // An id that was pushed out, never handed out, or already settled is ignored, so an outcome is
  // recorded once and reported once.
  if (found == entries_.end() || found->id != id || found->outcome != ActivityOutcome::pending) return;
  found->outcome = outcome;
  found->bytes_out = bytes_out;
  found->obs_time = obs_time;
  found->output_active = output_active;
  if (on_change_) on_change_(*found);
}

std::vector<ActivityEntry> ActivityLog::entries() const {
  std::scoped_lock lock{mutex_};
  // A copy, so callers read it without holding the lock.
  return {entries_.begin(), entries_.end()};
}

}  // namespace vornix
