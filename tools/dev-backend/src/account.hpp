#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vornix::dev_backend {

struct Account {
  std::string id;  // a version-4 UUID, the "uuid" the pages see
  std::string email;
  std::string username;
  std::string password;
  // Given on the command line, so its owner knows it: neither printed nor kept in a state file.
  bool password_given = false;
};

// The signed-in user's own profile: what the pages' account card reads.
nlohmann::json profile_json(const Account& account);

// How another user appears in whitelists and search results.
nlohmann::json user_entry_json(const Account& account);

}  // namespace vornix::dev_backend
