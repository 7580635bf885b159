#pragma once

#include "api_exchange.hpp"
#include "route_call.hpp"
#include "streaming_targets.hpp"

namespace vornix::dev_backend {

// GET /user/profile/streaming/targets, POST /user/profile/streaming/target and
// DELETE /user/profile/streaming/target/{uuid}, on the signed-in user's own targets.
class TargetRoutes {
 public:
  explicit TargetRoutes(StreamingTargets& targets) : targets_{targets} {}

  // {"data": [{"uuid", "name", "stream_key", "custom_base_url"}, …]}.
  ApiAnswer list(const RouteCall& call);

  // 201 with the new target, or 422 with a "message" saying why it was refused.
  ApiAnswer add(const RouteCall& call);

  ApiAnswer remove(const RouteCall& call);

 private:
  StreamingTargets& targets_;
};

}  // namespace vornix::dev_backend
