#pragma once

#include "account.hpp"
#include "api_exchange.hpp"
#include "request_target.hpp"

#include "vocabulary/result.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace vornix::dev_backend {

// What a route's handler gets: the request, the decoded path parameter of routes that end in
// one ("/…/{uuid}"), and the signed-in user on routes that need one.
struct RouteCall {
  const ApiRequest& request;
  const RequestTarget& target;
  std::string parameter;
  const Account* user = nullptr;

  // The body as a JSON object (strictly read: a repeated key is an error), or why it is not one.
  Result<nlohmann::json> object_body() const;
};

}  // namespace vornix::dev_backend
