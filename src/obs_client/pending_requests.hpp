#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vornix {

// Which correlation id each request sent to OBS answers to, from the write of the request until
// its response arrives or the table is cleared. Shared by the ObsClient and its read tasks.
class PendingRequests {
 public:
  void insert(std::string request_id, std::string correlation_id);
  // Removes and answers the entry for this request id, if there is one.
  std::optional<std::string> take(const std::string& request_id);
  void clear();
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> correlation_ids_;
};

}  // namespace vornix
