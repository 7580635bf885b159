#pragma once

#include "delayed_calls.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornix::dev_backend {

struct TokenPair {
  std::string access_token;
  std::string refresh_token;
};

// A session as it outlives the process in a state file.
struct StoredSession {
  std::string user_id;
  TokenPair tokens;
  std::chrono::system_clock::time_point issued_at;  // of both tokens
};

// Why an access token stopped being accepted.
enum class TokenEnd {
  revoked,  // its session was signed out
  rotated,  // a refresh replaced it with a new one
  expired,  // it outlived the access token lifetime; its refresh token still works
};

// Sign-in sessions: one pair of random opaque tokens each. A refresh rotates both tokens, so a
// refresh token works once; a sign-out ends the session and both its tokens. With a lifetime, an
// access token is refused once it is that old, while its session and refresh token live on, so
// that the agent can refresh.
class SessionRegistry {
 public:
  using TokenEndListener = std::function<void(const std::string& access_token, TokenEnd)>;
  using ChangeListener = std::function<void()>;

  // No `access_token_lifetime`: an access token works for as long as its session.
  explicit SessionRegistry(
      DelayedCalls& time,
      std::optional<std::chrono::milliseconds> access_token_lifetime = std::nullopt);

  TokenPair open(const std::string& user_id);

  // The new pair, or nothing when the token is unknown, already used or signed out.
  std::optional<TokenPair> refresh(const std::string& refresh_token);

  // Ends the session of an accepted access token; answers whether it was accepted.
  bool revoke(const std::string& access_token);

  // The id of the user whose live session the token opens, while it has not expired.
  std::optional<std::string> user_of(const std::string& access_token) const;

  // Takes back a session of an earlier run, as `stored_sessions` gave it.
  void restore(const StoredSession& session);

  std::vector<StoredSession> stored_sessions() const;

  // Told after each access token ends, once the registry already refuses it.
  void on_token_end(TokenEndListener listener);

  // Told after each sign-in, refresh and sign-out, once `stored_sessions` shows it.
  void on_change(ChangeListener listener);

 private:
  struct Session {
    std::string user_id;
    std::string refresh_token;
    std::chrono::system_clock::time_point issued_at;
  };

  TokenPair issue(const std::string& user_id);
  void add(const StoredSession& session);
  const Session* accepted(const std::string& access_token) const;
  bool expired(std::chrono::system_clock::time_point issued_at) const;
  std::chrono::milliseconds time_left(std::chrono::system_clock::time_point issued_at) const;
  void schedule_expiry(const std::string& access_token,
                       std::chrono::system_clock::time_point issued_at);
  void announce(const std::string& access_token, TokenEnd why) const;
  void changed() const;

  DelayedCalls& time_;
  std::optional<std::chrono::milliseconds> access_token_lifetime_;
  std::map<std::string, Session> by_access_token_;
  std::map<std::string, std::string> access_token_by_refresh_token_;
  std::vector<TokenEndListener> token_end_listeners_;
  std::vector<ChangeListener> change_listeners_;
};

}  // namespace vornix::dev_backend
