#include "obs_client/pending_requests.hpp"

#include <utility>

namespace vornix {

namespace {

std::size_t correlation_bytes(const PendingRequest& request) {
  return request.correlation_id ? request.correlation_id->size() : 0;
}

}  // namespace

bool PendingRequests::insert(std::string request_id, PendingRequest&& request) {
  std::scoped_lock lock{mutex_};
  const std::size_t bytes = correlation_bytes(request);
  if (requests_.size() >= pending_requests_max || correlation_bytes_ + bytes > pending_correlation_bytes_max) {
    return false;
  }
  // Request ids are fresh UUIDs: an id already in the table would be a fault of ours, never a
  // reason to lose track of the bytes.
  const auto [entry, inserted] = requests_.try_emplace(std::move(request_id), std::move(request));
  if (inserted) correlation_bytes_ += bytes;
  return inserted;
}

std::optional<PendingRequest> PendingRequests::take(const std::string& request_id) {
  std::scoped_lock lock{mutex_};
  auto entry = requests_.extract(request_id);
  if (entry.empty()) return std::nullopt;
  correlation_bytes_ -= correlation_bytes(entry.mapped());
  return std::move(entry.mapped());
}

std::vector<PendingRequest> PendingRequests::clear() {
  std::scoped_lock lock{mutex_};
  std::vector<PendingRequest> cleared;
  cleared.reserve(requests_.size());
  for (auto& [request_id, request] : requests_) cleared.push_back(std::move(request));
  requests_.clear();
  correlation_bytes_ = 0;
  return cleared;
}

bool PendingRequests::empty() const {
  std::scoped_lock lock{mutex_};
  return requests_.empty();
}

}  // namespace vornix
