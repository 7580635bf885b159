#pragma once

#include "account_directory.hpp"
#include "api_exchange.hpp"
#include "route_call.hpp"

namespace vornix::dev_backend {

// GET /user/profile and POST /user/public/search, both for the signed-in user.
class UserRoutes {
 public:
  explicit UserRoutes(const AccountDirectory& accounts) : accounts_{accounts} {}

  // {"data": {"uuid", "username", "email", "picture_url"}}.
  ApiAnswer profile(const RouteCall& call);

  // {"data": [{"uuid", "username"}, …]}; 422 with a "message" for malformed filters.
  ApiAnswer search(const RouteCall& call);

 private:
  const AccountDirectory& accounts_;
};

}  // namespace vornix::dev_backend
