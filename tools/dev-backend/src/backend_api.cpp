/*
 * Routes each API request to a handler by method and path, checks the Bearer sign-in for routes
 * that need it, and logs every answer with its status. The routes are a table built in the
 * constructor. Each entry wraps a member function of one of the route groups, except the OBS
 * request, which gets the responder itself so it can answer later. handle picks the route, and run
 * calls it under a guard that keeps only the first answer and turns a thrown std::exception into a
 * 500.
 */
#include "backend_api.hpp"

#include "bearer_token.hpp"
#include "request_target.hpp"

#include <exception>
#include <memory>
#include <utility>

namespace vornix::dev_backend {

namespace {

// Whether the route's path pattern serves `path`; on a match `parameter` receives the decoded
// segment that stands for a trailing "{}".
bool path_matches(std::string_view pattern, std::string_view path, std::string& parameter) {
  constexpr std::string_view placeholder = "{}";
  // A pattern without the placeholder must equal the path exactly.
  if (!pattern.ends_with(placeholder)) return pattern == path;
  const std::string_view prefix = pattern.substr(0, pattern.size() - placeholder.size());
  if (!path.starts_with(prefix)) return false;
  const std::string_view segment = path.substr(prefix.size());
  // For example, "/user/obs-agent/whitelist/{}" matches ".../whitelist/abc" with "abc", but not an
  // empty last segment or one with a slash such as "abc/def".
  if (segment.empty() || segment.find('/') != std::string_view::npos) return false;
  // The segment is percent-decoded, so "a%20b" becomes "a b".
  parameter = percent_decoded(segment);
  return true;
}

}  // namespace

template <class Routes>
BackendApi::Route BackendApi::route(std::string_view method, std::string_view path, Access access,
                                    Routes& routes, ApiAnswer (Routes::*answer)(const RouteCall&)) {
  // Adapts a member function that answers at once. The lambda holds the route group by reference,
  // so the group must outlive the table; here the groups are members of BackendApi.
  return Route{method, path, access,
               [&routes, answer](const RouteCall& call, ApiResponder respond) {
                 respond((routes.*answer)(call));
               }};
}

BackendApi::BackendApi(const AccountDirectory& accounts, SessionRegistry& sessions,
                       Whitelists& whitelists, StreamingTargets& targets, RelayHub& hub,
                       std::chrono::milliseconds answer_limit, EventLog& log,
                       std::optional<unsigned> logout_refusal)
    : accounts_{accounts},
      sessions_{sessions},
      log_{log},
      auth_{accounts, sessions, log, logout_refusal},
      users_{accounts},
      whitelist_{accounts, whitelists},
      targets_{targets},
      control_{accounts, hub, answer_limit} {
  const auto open = Access::open;
  const auto signed_in = Access::signed_in;
  routes_ = {
      route("POST", "/user/auth/login", open, auth_, &AuthRoutes::login),
      route("POST", "/user/auth/refresh", open, auth_, &AuthRoutes::refresh),
      route("POST", "/user/auth/logout", open, auth_, &AuthRoutes::logout),
      route("GET", "/user/profile", signed_in, users_, &UserRoutes::profile),
      route("POST", "/user/public/search", signed_in, users_, &UserRoutes::search),
      route("GET", "/user/obs-agent/whitelist", signed_in, whitelist_, &WhitelistRoutes::list),
      route("POST", "/user/obs-agent/whitelist", signed_in, whitelist_, &WhitelistRoutes::add),
      route("DELETE", "/user/obs-agent/whitelist/{}", signed_in, whitelist_,
            &WhitelistRoutes::remove),
      route("GET", "/user/profile/streaming/targets", signed_in, targets_, &TargetRoutes::list),
      route("POST", "/user/profile/streaming/target", signed_in, targets_, &TargetRoutes::add),
      route("DELETE", "/user/profile/streaming/target/{}", signed_in, targets_,
            &TargetRoutes::remove),
      Route{"POST", "/control/obs-request", open,
            [this](const RouteCall& call, ApiResponder respond) {
              // The responder is handed on so the answer can come after the agent replies.
              control_.obs_request(call, std::move(respond));
            }},
      route("GET", "/control/agent-status", open, control_, &ControlRoutes::agent_status),
      route("POST", "/control/close-relay", open, control_, &ControlRoutes::close_relay),
      route("POST", "/control/send-raw", open, control_, &ControlRoutes::send_raw),
  };
}

void BackendApi::handle(const ApiRequest& request, ApiResponder respond) {
  // Only the path part of the target is matched; the query is left to the handlers.
  const RequestTarget target{request.target};
  // Every answer goes through this wrapper, including 401, 404, 405 and 500, and each one logs its
  // method, target and status.
  const ApiResponder logged = [this, line = request.method + " " + request.target,
                               respond = std::move(respond)](ApiAnswer answer) {
    log_.line("HTTP " + line + " → " + std::to_string(answer.status));
    respond(std::move(answer));
  };

  // Remembers a path that matched under another method, so the answer is 405 rather than 404. For
  // example, PUT /user/profile gets 405, while GET /nowhere gets 404.
  bool path_served = false;
  for (const auto& candidate : routes_) {
    std::string parameter;
    if (!path_matches(candidate.path, target.path(), parameter)) continue;
    path_served = true;
    // The first entry whose path and method both match wins.
    if (candidate.method != request.method) continue;
    RouteCall call{request, target, std::move(parameter)};
    if (candidate.access == Access::signed_in) {
      // Sign-in is checked only once the method matches, so a wrong method gets 405 even without a
      // token.
      call.user = signed_in_user(request);
      if (call.user == nullptr) {
        return logged(
            message_answer(http_status::unauthorized, "Access token is missing or not valid"));
      }
    }
    return run(candidate, call, logged);
  }
  logged(path_served ? message_answer(http_status::method_not_allowed, "Method not allowed")
                     : message_answer(http_status::not_found, "Not found"));
}

const Account* BackendApi::signed_in_user(const ApiRequest& request) const {
  // There is a user only when the token maps to a session and that session's id to an account.
  const auto user_id = sessions_.user_of(bearer_token(request.authorization));
  return user_id ? accounts_.find_by_id(*user_id) : nullptr;
}

void BackendApi::run(const Route& route, const RouteCall& call, const ApiResponder& respond) const {
  // A fault may come after the handler has answered; the client hears only the first answer.
  auto answered = std::make_shared<bool>(false);
  const ApiResponder once = [answered, respond](ApiAnswer answer) {
    // exchange returns the old value: the first answer sees false and goes through, and every
    // later one is dropped.
    if (std::exchange(*answered, true)) return;
    respond(std::move(answer));
  };
  try {
    // Only exceptions thrown while the handler runs here are caught. A handler that answers later
    // through its copy of the responder is outside this try.
    route.handler(call, once);
  } catch (const std::exception& fault) {
    // The fault text goes to the log only; the client gets the generic "Internal error".
    log_.line("HTTP fault: " + std::string{fault.what()});
    once(message_answer(http_status::internal_error, "Internal error"));
  }
}

}  // namespace vornix::dev_backend
