#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vornix::dev_backend {

// Told the agent's "query_response" message, or nothing when none came in time.
using ObsAnswerHandler = std::function<void(std::optional<nlohmann::json> query_response)>;

// OBS requests sent to agents and not yet answered, by correlation id. Each is taken at most once:
// by its answer or by its time limit, whichever comes first.
class PendingObsRequests {
 public:
  void add(const std::string& correlation_id, const std::string& user_id, ObsAnswerHandler answer);

  // The handler waiting for this answer from this user's agent. Another user's agent cannot
  // answer a request it was never sent.
  std::optional<ObsAnswerHandler> take_answered(const std::string& correlation_id,
                                                const std::string& user_id);

  std::optional<ObsAnswerHandler> take_expired(const std::string& correlation_id);

 private:
  struct Waiting {
    std::string user_id;
    ObsAnswerHandler answer;
  };

  std::map<std::string, Waiting> waiting_;
};

}  // namespace vornix::dev_backend
