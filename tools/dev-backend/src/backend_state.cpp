/*
 * Converts the backend's accounts and sessions to a JSON text for the state file and back. Writing
 * copies the live directory and registry into a BackendState and serializes it with two-space
 * indentation. Reading parses strictly and requires an object with "accounts" and "sessions"
 * arrays. Accounts are read first, because each session must name the uuid of one of them. The
 * first bad entry fails the whole read, with its array and index in the message. Issue times are
 * stored as milliseconds since the system clock's epoch.
 */
#include "backend_state.hpp"

#include "json_text.hpp"

#include "json/strict_json.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vornix::dev_backend {

namespace {

using Clock = std::chrono::system_clock;

nlohmann::json account_json(const Account& account) {
  nlohmann::json entry{
      {"uuid", account.id}, {"email", account.email}, {"username", account.username}};
  // A password given on the command line is not written; when the file is read back, such an
  // account has no "password" member.
  if (!account.password_given) entry["password"] = account.password;
  return entry;
}

nlohmann::json session_json(const StoredSession& session) {
  // duration_cast truncates toward zero, so anything below a millisecond is lost on a round trip.
  const auto issued_at =
      std::chrono::duration_cast<std::chrono::milliseconds>(session.issued_at.time_since_epoch());
  return {{"user_uuid", session.user_id},
          {"access_token", session.tokens.access_token},
          {"refresh_token", session.tokens.refresh_token},
          {"issued_at_ms", issued_at.count()}};
}

// An absent member, one of another type and an empty string all give the same message.
Result<std::string> required_text(const nlohmann::json& entry, const char* name) {
  auto text = string_member(entry, name);
  if (!text || text->empty()) {
    return failure<std::string>("\"" + std::string{name} + "\" is not a non-empty string");
  }
  return success(std::move(*text));
}

Result<Account> account_from(const nlohmann::json& entry) {
  if (!entry.is_object()) return failure<Account>("not an object");
  Account account;
  // Pairs each JSON name with a pointer to the Account member it fills, so the three checks share
  // one loop.
  for (const auto& [name, field] : {std::pair{"uuid", &Account::id},
                                    std::pair{"email", &Account::email},
                                    std::pair{"username", &Account::username}}) {
    auto text = required_text(entry, name);
    if (!text) return failure<Account>(text.error());
    account.*field = std::move(*text);
  }
  // Left out when it was given on the command line.
  if (entry.contains("password")) {
    auto password = required_text(entry, "password");
    if (!password) return failure<Account>(password.error());
    // Without a "password" member, the account keeps the password field's default.
    account.password = std::move(*password);
  }
  return account;
}

Result<Clock::time_point> issue_time_from(const nlohmann::json& entry) {
  const auto found = entry.find("issued_at_ms");
  // A fractional number such as 1.5 is refused, as is a number written as a string.
  if (found == entry.end() || !found->is_number_integer()) {
    return failure<Clock::time_point>("\"issued_at_ms\" is not a whole number");
  }
  return Clock::time_point{std::chrono::milliseconds{found->get<std::int64_t>()}};
}

Result<StoredSession> session_from(const nlohmann::json& entry,
                                   const std::vector<Account>& accounts) {
  if (!entry.is_object()) return failure<StoredSession>("not an object");
  StoredSession session;
  // These are pointers to this session's own members, so `*field` writes into `session` directly.
  for (const auto& [name, field] : {std::pair{"user_uuid", &session.user_id},
                                    std::pair{"access_token", &session.tokens.access_token},
                                    std::pair{"refresh_token", &session.tokens.refresh_token}}) {
    auto text = required_text(entry, name);
    if (!text) return failure<StoredSession>(text.error());
    *field = std::move(*text);
  }
  const auto issued_at = issue_time_from(entry);
  if (!issued_at) return failure<StoredSession>(issued_at.error());
  session.issued_at = *issued_at;
  // Checked against the accounts of the same file, which is why those are parsed before the
  // sessions.
  const bool known_user = std::ranges::any_of(
      accounts, [&session](const Account& account) { return account.id == session.user_id; });
  if (!known_user) return failure<StoredSession>("\"user_uuid\" names no account in the file");
  return session;
}

// Each entry of the array `name` of `state`, read by `read`.
template <class Item, class Read>
Result<std::vector<Item>> list_from(const nlohmann::json& state, const char* name, Read read) {
  const auto found = state.find(name);
  if (found == state.end() || !found->is_array()) {
    return failure<std::vector<Item>>("\"" + std::string{name} + "\" is not an array");
  }
  std::vector<Item> items;
  for (std::size_t index = 0; index < found->size(); ++index) {
    auto item = read((*found)[index]);
    if (!item) {
      // The message names the entry, for example "sessions[2]: \"issued_at_ms\" is not a whole
      // number".
      return failure<std::vector<Item>>(std::string{name} + "[" + std::to_string(index) +
                                        "]: " + item.error());
    }
    items.push_back(std::move(*item));
  }
  return items;
}

}  // namespace

BackendState current_state(const AccountDirectory& accounts, const SessionRegistry& sessions) {
  // Copies the directory's accounts into the vector that BackendState holds.
  return {{accounts.accounts().begin(), accounts.accounts().end()}, sessions.stored_sessions()};
}

std::string backend_state_text(const BackendState& state) {
  nlohmann::json accounts = nlohmann::json::array();
  for (const auto& account : state.accounts) accounts.push_back(account_json(account));
  nlohmann::json sessions = nlohmann::json::array();
  for (const auto& session : state.sessions) sessions.push_back(session_json(session));
  // The trailing newline ends the file with a complete line.
  return nlohmann::json{{"accounts", accounts}, {"sessions", sessions}}.dump(2) + "\n";
}

Result<BackendState> parse_backend_state(std::string_view text) {
  const auto json = parse_strict_json(text);
  if (!json) return failure<BackendState>(json.error());
  if (!json->is_object()) return failure<BackendState>("not a JSON object");
  auto accounts = list_from<Account>(*json, "accounts", account_from);
  if (!accounts) return failure<BackendState>(accounts.error());
  // The lambda reads the accounts already parsed above, so this only runs once they have all
  // parsed.
  auto sessions = list_from<StoredSession>(*json, "sessions", [&](const nlohmann::json& entry) {
    return session_from(entry, *accounts);
  });
  if (!sessions) return failure<BackendState>(sessions.error());
  return BackendState{std::move(*accounts), std::move(*sessions)};
}

}  // namespace vornix::dev_backend
