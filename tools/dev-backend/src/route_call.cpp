/*
 * Parses the body strictly and accepts only a JSON object; any parse error becomes one generic
 * message.
 */
#include "route_call.hpp"

#include "json/strict_json.hpp"

namespace vornix::dev_backend {

Result<nlohmann::json> RouteCall::object_body() const {
  auto body = parse_strict_json(request.body);
  if (!body || !body->is_object()) {
    return failure<nlohmann::json>("The request body must be a JSON object");
  }
  return body;
}

}  // namespace vornix::dev_backend
