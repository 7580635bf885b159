/*
 * Passes the three streaming-target calls to StreamingTargets under the signed-in user's id and
 * maps each outcome to a status. A body that object_body cannot read gives 400, a target that
 * StreamingTargets refuses gives 422 with its own message, and an unknown uuid on delete gives
 * 404.
 */
#include "target_routes.hpp"

namespace vornix::dev_backend {

ApiAnswer TargetRoutes::list(const RouteCall& call) {
  nlohmann::json targets = nlohmann::json::array();
  for (const auto& target : targets_.list(call.user->id)) {
    targets.push_back(streaming_target_json(target));
  }
  return data_answer(std::move(targets));
}

ApiAnswer TargetRoutes::add(const RouteCall& call) {
  const auto body = call.object_body();
  if (!body) return message_answer(http_status::bad_request, body.error());
  const auto target = targets_.add(call.user->id, *body);
  if (!target) return message_answer(http_status::unprocessable, target.error());
  // 201 rather than 200, because a new target now exists.
  return data_answer(streaming_target_json(*target), http_status::created);
}

ApiAnswer TargetRoutes::remove(const RouteCall& call) {
  if (!targets_.remove(call.user->id, call.parameter)) {
    return message_answer(http_status::not_found, "No streaming target with that uuid");
  }
  return message_answer(http_status::ok, "Streaming target deleted");
}

}  // namespace vornix::dev_backend
