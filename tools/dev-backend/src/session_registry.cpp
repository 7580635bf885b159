/*
 * Keeps sessions in two maps, access token to session and refresh token to access token, which
 * open, refresh and revoke always update together. Token-end listeners are told only after the old
 * token is gone from the map or has expired, and change listeners after the maps show the change.
 * Each added token gets a delayed check that announces its expiry once its lifetime has passed by
 * the wall clock.
 */
#include "session_registry.hpp"

#include "random_secret.hpp"

#include <algorithm>
#include <utility>

namespace vornix::dev_backend {

SessionRegistry::SessionRegistry(DelayedCalls& time,
                                 std::optional<std::chrono::milliseconds> access_token_lifetime)
    : time_{time}, access_token_lifetime_{access_token_lifetime} {}

TokenPair SessionRegistry::open(const std::string& user_id) {
  TokenPair tokens = issue(user_id);
  changed();
  return tokens;
}

// The refresh token is erased before the new pair is issued, so a second use finds nothing; the
// old access token is announced as rotated only after it has left the map.
std::optional<TokenPair> SessionRegistry::refresh(const std::string& refresh_token) {
  const auto found = access_token_by_refresh_token_.find(refresh_token);
  if (found == access_token_by_refresh_token_.end()) return std::nullopt;
  const std::string old_access_token = found->second;
  access_token_by_refresh_token_.erase(found);
  const auto session = by_access_token_.extract(old_access_token);
  TokenPair renewed = issue(session.mapped().user_id);
  announce(old_access_token, TokenEnd::rotated);
  changed();
  return renewed;
}

bool SessionRegistry::revoke(const std::string& access_token) {
  // An expired access token is refused here too, so it cannot sign out its session and the call
  // answers false.
  if (accepted(access_token) == nullptr) return false;
  const auto session = by_access_token_.extract(access_token);
  access_token_by_refresh_token_.erase(session.mapped().refresh_token);
  announce(access_token, TokenEnd::revoked);
  changed();
  return true;
}

std::optional<std::string> SessionRegistry::user_of(const std::string& access_token) const {
  const Session* session = accepted(access_token);
  if (session == nullptr) return std::nullopt;
  return session->user_id;
}

// Through add, a restored session also gets its expiry check; one already past its lifetime is
// checked after zero delay.
void SessionRegistry::restore(const StoredSession& session) { add(session); }

std::vector<StoredSession> SessionRegistry::stored_sessions() const {
  std::vector<StoredSession> stored;
  for (const auto& [access_token, session] : by_access_token_) {
    stored.push_back({session.user_id, {access_token, session.refresh_token}, session.issued_at});
  }
  return stored;
}

void SessionRegistry::on_token_end(TokenEndListener listener) {
  token_end_listeners_.push_back(std::move(listener));
}

void SessionRegistry::on_change(ChangeListener listener) {
  change_listeners_.push_back(std::move(listener));
}

TokenPair SessionRegistry::issue(const std::string& user_id) {
  TokenPair tokens{random_token(), random_token()};
  add({user_id, tokens, time_.now()});
  return tokens;
}

void SessionRegistry::add(const StoredSession& session) {
  const TokenPair& tokens = session.tokens;
  by_access_token_[tokens.access_token] =
      Session{session.user_id, tokens.refresh_token, session.issued_at};
  access_token_by_refresh_token_[tokens.refresh_token] = tokens.access_token;
  schedule_expiry(tokens.access_token, session.issued_at);
}

const SessionRegistry::Session* SessionRegistry::accepted(const std::string& access_token) const {
  const auto found = by_access_token_.find(access_token);
  // A known token past its lifetime is refused while its session, and so its refresh token, stays
  // in both maps.
  if (found == by_access_token_.end() || expired(found->second.issued_at)) return nullptr;
  return &found->second;
}

bool SessionRegistry::expired(std::chrono::system_clock::time_point issued_at) const {
  // Short-circuits before time_left, which dereferences the lifetime; without a lifetime nothing
  // expires.
  return access_token_lifetime_ && time_left(issued_at) == std::chrono::milliseconds::zero();
}

// Rounded up, so that a token has expired exactly when nothing is left.
std::chrono::milliseconds SessionRegistry::time_left(
    std::chrono::system_clock::time_point issued_at) const {
  // With a 60000 ms lifetime and 59999.2 ms gone, 0.8 ms rounds up to 1 and the token still works;
  // at 60000 ms or later the result is zero or below, clamped to zero.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
      issued_at + *access_token_lifetime_ - time_.now());
  return std::max(left, std::chrono::milliseconds::zero());
}

// The delayed call runs on a timer that need not agree with the wall clock, so the token's end
// is told only once the token is refused, and a relay connection is never closed for a token
// that would still be accepted on reconnection.
void SessionRegistry::schedule_expiry(const std::string& access_token,
                                      std::chrono::system_clock::time_point issued_at) {
  if (!access_token_lifetime_) return;
  time_.call_after(time_left(issued_at), [this, access_token, issued_at] {
    // A token ended by refresh or revoke is no longer in the map, so its pending check announces
    // nothing.
    if (!by_access_token_.contains(access_token)) return;
    // If the timer fired early by the wall clock, check again after the time still left.
    if (!expired(issued_at)) return schedule_expiry(access_token, issued_at);
    announce(access_token, TokenEnd::expired);
  });
}

void SessionRegistry::announce(const std::string& access_token, TokenEnd why) const {
  for (const auto& listener : token_end_listeners_) listener(access_token, why);
}

void SessionRegistry::changed() const {
  for (const auto& listener : change_listeners_) listener();
}

}  // namespace vornix::dev_backend
