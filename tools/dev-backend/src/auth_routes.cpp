/*
 * Answers sign-in, token refresh and sign-out against the account directory and session registry,
 * logging each outcome with only a hint of the token. Login and refresh read a JSON object body
 * and answer 400 when the body or a required string member is missing. Refused credentials or
 * tokens answer 401. Logout takes the Bearer token from the Authorization header. It can be set to
 * refuse every sign-out with a fixed status while the session is kept.
 */
#include "auth_routes.hpp"

#include "bearer_token.hpp"
#include "json_text.hpp"

namespace vornix::dev_backend {

ApiAnswer AuthRoutes::login(const RouteCall& call) {
  const auto body = call.object_body();
  // The body parser's own error text is passed back to the client as the message.
  if (!body) return message_answer(http_status::bad_request, body.error());
  const auto email = string_member(*body, "email");
  const auto password = string_member(*body, "password");
  if (!email || !password) {
    return message_answer(http_status::bad_request, "email and password are required");
  }
  const Account* account = accounts_.authenticate(*email, *password);
  if (account == nullptr) {
    // The e-mail is logged as given; the password never is.
    log_.line("session: sign-in refused for " + *email);
    return message_answer(http_status::unauthorized, "Invalid email or password");
  }
  const TokenPair tokens = sessions_.open(account->id);
  log_.line("session: " + account->email + " signed in (token " + token_hint(tokens.access_token) +
            ")");
  // Login answers with flat fields, while refresh wraps its tokens in "data".
  return {http_status::ok,
          {{"access_token", tokens.access_token},
           {"refresh_token", tokens.refresh_token},
           {"token_type", "Bearer"},
           {"user", profile_json(*account)}}};
}

ApiAnswer AuthRoutes::refresh(const RouteCall& call) {
  const auto body = call.object_body();
  if (!body) return message_answer(http_status::bad_request, body.error());
  const auto refresh_token = string_member(*body, "refresh_token");
  if (!refresh_token) return message_answer(http_status::bad_request, "refresh_token is required");
  const auto tokens = sessions_.refresh(*refresh_token);
  if (!tokens) {
    // Only a hint of the rejected token is logged.
    log_.line("session: refresh refused (token " + token_hint(*refresh_token) + ")");
    return message_answer(http_status::unauthorized, "Refresh token is not valid or already used");
  }
  // The new access token is looked up, so the log names the account that refreshed.
  log_.line("session: " + email_of(tokens->access_token) + " refreshed (new token " +
            token_hint(tokens->access_token) + ")");
  return data_answer(
      {{"access_token", tokens->access_token}, {"refresh_token", tokens->refresh_token}});
}

ApiAnswer AuthRoutes::logout(const RouteCall& call) {
  const std::string access_token = bearer_token(call.request.authorization);
  // The account is looked up before the refusal check, so a refused sign-out is logged with its
  // e-mail too, or "?" for an unknown token.
  const std::string email = email_of(access_token);
  // The refusal is checked before revoke, so a refused sign-out leaves the session open.
  if (logout_refusal_) {
    log_.line("session: sign-out of " + email + " refused as told (--refuse-logout)");
    return message_answer(*logout_refusal_, "Sign-out refused (--refuse-logout)");
  }
  // A missing or unknown token fails to revoke and gets 401.
  if (!sessions_.revoke(access_token)) {
    return message_answer(http_status::unauthorized, "Access token is not valid");
  }
  log_.line("session: " + email + " signed out (token " + token_hint(access_token) + ")");
  return message_answer(http_status::ok, "Signed out");
}

std::string AuthRoutes::email_of(const std::string& access_token) const {
  const auto user_id = sessions_.user_of(access_token);
  // "?" is used when the token has no session, or the session's id has no account.
  const Account* account = user_id ? accounts_.find_by_id(*user_id) : nullptr;
  return account != nullptr ? account->email : "?";
}

}  // namespace vornix::dev_backend
