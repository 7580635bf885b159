#pragma once

#include "account_directory.hpp"
#include "session_registry.hpp"

#include "vocabulary/result.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vornix::dev_backend {

// What a restart must keep for a signed-in agent to refresh or reconnect after it: the accounts
// (their ids name the sessions' users; their generated passwords were printed) and the sessions.
struct BackendState {
  std::vector<Account> accounts;
  std::vector<StoredSession> sessions;
};

BackendState current_state(const AccountDirectory& accounts, const SessionRegistry& sessions);

// JSON for people to read. A password given on the command line is left out.
std::string backend_state_text(const BackendState& state);

// The state from `backend_state_text`, or what is wrong with the text, in one line.
Result<BackendState> parse_backend_state(std::string_view text);

}  // namespace vornix::dev_backend
