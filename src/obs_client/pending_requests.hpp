#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vornix {

// A request written to OBS and not yet answered.
struct PendingRequest {
  // Where the answer goes; without one, the answer is only noted in the activity log.
  std::optional<std::string> correlation_id;
  std::uint64_t activity_id = 0;
  std::chrono::steady_clock::time_point sent;
};

// How many requests may await OBS's answer, and how many bytes of the backend's correlation ids
// they may hold together: an OBS that reads but never answers must not let the table grow for
// as long as the connection lasts.
inline constexpr std::size_t pending_requests_max = 1024;
inline constexpr std::size_t pending_correlation_bytes_max = 4 * 1024 * 1024;

// The requests sent to OBS, from the write of each until its response arrives or the table is
// cleared. Shared by the ObsClient and its read tasks.
class PendingRequests {
 public:
  // False, and nothing noted, when the table is full.
  bool insert(std::string request_id, PendingRequest&& request);
  // Removes and answers the entry for this request id, if there is one.
  std::optional<PendingRequest> take(const std::string& request_id);
  // Removes and answers them all.
  std::vector<PendingRequest> clear();
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, PendingRequest> requests_;
  std::size_t correlation_bytes_ = 0;
};

}  // namespace vornix
