#pragma once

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

// Why an access token stopped being accepted.
enum class TokenEnd {
  revoked,  // its session was signed out
  rotated,  // a refresh replaced it with a new one
};

// Sign-in sessions: one pair of random opaque tokens each. A refresh rotates both tokens, so a
// refresh token works once; a sign-out ends the session and both its tokens.
class SessionRegistry {
 public:
  using TokenEndListener = std::function<void(const std::string& access_token, TokenEnd)>;

  TokenPair open(const std::string& user_id);

  // The new pair, or nothing when the token is unknown, already used or signed out.
  std::optional<TokenPair> refresh(const std::string& refresh_token);

  // Answers whether the token belonged to a live session.
  bool revoke(const std::string& access_token);

  // The id of the user whose live session the token opens.
  std::optional<std::string> user_of(const std::string& access_token) const;

  // Told after each access token ends, once the registry already refuses it.
  void on_token_end(TokenEndListener listener);

 private:
  struct Session {
    std::string user_id;
    std::string refresh_token;
  };

  TokenPair issue(const std::string& user_id);
  void announce(const std::string& access_token, TokenEnd why) const;

  std::map<std::string, Session> by_access_token_;
  std::map<std::string, std::string> access_token_by_refresh_token_;
  std::vector<TokenEndListener> listeners_;
};

}  // namespace vornix::dev_backend
