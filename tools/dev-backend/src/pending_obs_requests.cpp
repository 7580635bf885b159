/*
 * Keeps, per correlation id, the handler waiting for an agent's answer and the user the request
 * went to. Whichever of take_answered or take_expired comes first removes the entry, so the other
 * finds nothing.
 */
#include "pending_obs_requests.hpp"

#include <utility>

namespace vornix::dev_backend {

void PendingObsRequests::add(const std::string& correlation_id, const std::string& user_id,
                             ObsAnswerHandler answer) {
  // A repeated correlation id replaces the earlier entry, and that entry's handler is then never
  // called.
  waiting_[correlation_id] = Waiting{user_id, std::move(answer)};
}

std::optional<ObsAnswerHandler> PendingObsRequests::take_answered(const std::string& correlation_id,
                                                                  const std::string& user_id) {
  const auto found = waiting_.find(correlation_id);
  if (found == waiting_.end() || found->second.user_id != user_id) return std::nullopt;
  return take_expired(correlation_id);
}

std::optional<ObsAnswerHandler> PendingObsRequests::take_expired(
    const std::string& correlation_id) {
  auto found = waiting_.extract(correlation_id);
  if (found.empty()) return std::nullopt;
  return std::move(found.mapped().answer);
}

}  // namespace vornix::dev_backend
