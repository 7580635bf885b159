#pragma once

#include "account_directory.hpp"
#include "api_exchange.hpp"
#include "auth_routes.hpp"
#include "control_routes.hpp"
#include "event_log.hpp"
#include "relay_hub.hpp"
#include "route_call.hpp"
#include "session_registry.hpp"
#include "streaming_targets.hpp"
#include "target_routes.hpp"
#include "user_routes.hpp"
#include "whitelist_routes.hpp"
#include "whitelists.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace vornix::dev_backend {

// The backend's HTTP API without the sockets: picks the route of a request, checks the Bearer
// token where the route needs one (401 otherwise), answers 404 and 405 for what no route serves
// and 500 for a fault, and logs one line per request. Used from the server's one thread.
class BackendApi {
 public:
  BackendApi(const AccountDirectory& accounts, SessionRegistry& sessions, Whitelists& whitelists,
             StreamingTargets& targets, RelayHub& hub, std::chrono::milliseconds answer_limit,
             EventLog& log, std::optional<unsigned> logout_refusal = std::nullopt);

  void handle(const ApiRequest& request, ApiResponder respond);

 private:
  enum class Access { open, signed_in };
  using Handler = std::function<void(const RouteCall&, ApiResponder)>;
  struct Route {
    std::string_view method;
    std::string_view path;  // a trailing "{}" stands for one path segment
    Access access;
    Handler handler;
  };

  template <class Routes>
  Route route(std::string_view method, std::string_view path, Access access, Routes& routes,
              ApiAnswer (Routes::*answer)(const RouteCall&));

  const Account* signed_in_user(const ApiRequest& request) const;
  void run(const Route& route, const RouteCall& call, const ApiResponder& respond) const;

  const AccountDirectory& accounts_;
  SessionRegistry& sessions_;
  EventLog& log_;
  AuthRoutes auth_;
  UserRoutes users_;
  WhitelistRoutes whitelist_;
  TargetRoutes targets_;
  ControlRoutes control_;
  std::vector<Route> routes_;
};

}  // namespace vornix::dev_backend
