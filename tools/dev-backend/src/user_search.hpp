#pragma once

#include "account_directory.hpp"

#include "vocabulary/result.hpp"

#include <nlohmann/json.hpp>

#include <string_view>
#include <vector>

namespace vornix::dev_backend {

// The users that match every filter of a search body
// {"filters": [{"field": "username", "mode": "like", "value": text}, ...]}, the searching user
// left out (nobody needs to find themselves). "like" is a case-insensitive substring match with
// no wildcards. A malformed body answers why, in words fit for the user.
Result<std::vector<const Account*>> search_users(const AccountDirectory& accounts,
                                                 const nlohmann::json& request,
                                                 std::string_view searcher_id);

}  // namespace vornix::dev_backend
