#include "obs_client/pending_requests.hpp"

#include <utility>

namespace vornix {

void PendingRequests::insert(std::string request_id, PendingRequest request) {
  std::scoped_lock lock{mutex_};
  requests_.insert_or_assign(std::move(request_id), std::move(request));
}

std::optional<PendingRequest> PendingRequests::take(const std::string& request_id) {
  std::scoped_lock lock{mutex_};
  auto entry = requests_.extract(request_id);
  if (entry.empty()) return std::nullopt;
  return std::move(entry.mapped());
}

std::vector<PendingRequest> PendingRequests::clear() {
  std::scoped_lock lock{mutex_};
  std::vector<PendingRequest> cleared;
  cleared.reserve(requests_.size());
  for (auto& [request_id, request] : requests_) cleared.push_back(std::move(request));
  requests_.clear();
  return cleared;
}

bool PendingRequests::empty() const {
  std::scoped_lock lock{mutex_};
  return requests_.empty();
}

}  // namespace vornix
