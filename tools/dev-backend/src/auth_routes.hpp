#pragma once

#include "account_directory.hpp"
#include "api_exchange.hpp"
#include "event_log.hpp"
#include "route_call.hpp"
#include "session_registry.hpp"

#include <optional>

namespace vornix::dev_backend {

// POST /user/auth/login, /user/auth/refresh and /user/auth/logout.
class AuthRoutes {
 public:
  // `logout_refusal`: the status every sign-out is answered with, its session kept; none: they
  // are taken.
  AuthRoutes(const AccountDirectory& accounts, SessionRegistry& sessions, EventLog& log,
             std::optional<unsigned> logout_refusal = std::nullopt)
      : accounts_{accounts}, sessions_{sessions}, log_{log}, logout_refusal_{logout_refusal} {}

  // {"email", "password"} → {"access_token", "refresh_token", "token_type", "user"}.
  ApiAnswer login(const RouteCall& call);

  // {"refresh_token"} → {"data": {"access_token", "refresh_token"}}; both tokens are new.
  ApiAnswer refresh(const RouteCall& call);

  // Ends the session of the Bearer token.
  ApiAnswer logout(const RouteCall& call);

 private:
  std::string email_of(const std::string& access_token) const;

  const AccountDirectory& accounts_;
  SessionRegistry& sessions_;
  EventLog& log_;
  std::optional<unsigned> logout_refusal_;
};

}  // namespace vornix::dev_backend
