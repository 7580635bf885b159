#pragma once

#include "account_directory.hpp"
#include "api_exchange.hpp"
#include "route_call.hpp"
#include "whitelists.hpp"

namespace vornix::dev_backend {

// GET, POST /user/obs-agent/whitelist and DELETE /user/obs-agent/whitelist/{uuid}, on the
// signed-in user's own list.
class WhitelistRoutes {
 public:
  WhitelistRoutes(const AccountDirectory& accounts, Whitelists& whitelists)
      : accounts_{accounts}, whitelists_{whitelists} {}

  // {"data": [{"uuid", "username"}, …]} in the order the users were added.
  ApiAnswer list(const RouteCall& call);

  // {"user_id"} → 201 with the new entry, 200 when the user was already on the list.
  ApiAnswer add(const RouteCall& call);

  ApiAnswer remove(const RouteCall& call);

 private:
  const AccountDirectory& accounts_;
  Whitelists& whitelists_;
};

}  // namespace vornix::dev_backend
