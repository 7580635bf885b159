#include "obs_client/pending_requests.hpp"

#include <utility>

namespace vornix {

void PendingRequests::insert(std::string request_id, std::string correlation_id) {
  std::scoped_lock lock{mutex_};
  correlation_ids_.insert_or_assign(std::move(request_id), std::move(correlation_id));
}

std::optional<std::string> PendingRequests::take(const std::string& request_id) {
  std::scoped_lock lock{mutex_};
  auto entry = correlation_ids_.extract(request_id);
  if (entry.empty()) return std::nullopt;
  return std::move(entry.mapped());
}

void PendingRequests::clear() {
  std::scoped_lock lock{mutex_};
  correlation_ids_.clear();
}

bool PendingRequests::empty() const {
  std::scoped_lock lock{mutex_};
  return correlation_ids_.empty();
}

}  // namespace vornix
