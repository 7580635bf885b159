#include "session_registry.hpp"

#include "random_secret.hpp"

#include <utility>

namespace vornix::dev_backend {

TokenPair SessionRegistry::open(const std::string& user_id) { return issue(user_id); }

std::optional<TokenPair> SessionRegistry::refresh(const std::string& refresh_token) {
  const auto found = access_token_by_refresh_token_.find(refresh_token);
  if (found == access_token_by_refresh_token_.end()) return std::nullopt;
  const std::string old_access_token = found->second;
  access_token_by_refresh_token_.erase(found);
  const auto session = by_access_token_.extract(old_access_token);
  TokenPair renewed = issue(session.mapped().user_id);
  announce(old_access_token, TokenEnd::rotated);
  return renewed;
}

bool SessionRegistry::revoke(const std::string& access_token) {
  const auto session = by_access_token_.extract(access_token);
  if (session.empty()) return false;
  access_token_by_refresh_token_.erase(session.mapped().refresh_token);
  announce(access_token, TokenEnd::revoked);
  return true;
}

std::optional<std::string> SessionRegistry::user_of(const std::string& access_token) const {
  const auto found = by_access_token_.find(access_token);
  if (found == by_access_token_.end()) return std::nullopt;
  return found->second.user_id;
}

void SessionRegistry::on_token_end(TokenEndListener listener) {
  listeners_.push_back(std::move(listener));
}

TokenPair SessionRegistry::issue(const std::string& user_id) {
  TokenPair tokens{random_token(), random_token()};
  by_access_token_[tokens.access_token] = Session{user_id, tokens.refresh_token};
  access_token_by_refresh_token_[tokens.refresh_token] = tokens.access_token;
  return tokens;
}

void SessionRegistry::announce(const std::string& access_token, TokenEnd why) const {
  for (const auto& listener : listeners_) listener(access_token, why);
}

}  // namespace vornix::dev_backend
