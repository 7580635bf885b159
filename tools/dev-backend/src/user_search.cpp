/*
 * Turns a search body into a list of username parts, then keeps every account other than the
 * searcher whose username contains all the parts, ignoring ASCII case. All filters are checked
 * before any account is looked at, so a bad filter yields only its message and never a partial
 * result. An empty filter list matches every account except the searcher.
 */
#include "user_search.hpp"

#include "text_case.hpp"

#include <string>

namespace vornix::dev_backend {

namespace {

// Usernames are the only searchable field: e-mail addresses are not public.
Result<std::string> like_value(const nlohmann::json& filter) {
  if (!filter.is_object()) return failure<std::string>("Each filter must be an object");
  const auto field = filter.find("field");
  // A field that is not a string compares unequal to "username", so it is refused the same way as
  // a wrong name.
  if (field == filter.end() || *field != "username") {
    return failure<std::string>("Only the field \"username\" can be searched");
  }
  const auto mode = filter.find("mode");
  if (mode == filter.end() || *mode != "like") {
    return failure<std::string>("Only the mode \"like\" is supported");
  }
  const auto value = filter.find("value");
  if (value == filter.end() || !value->is_string()) {
    return failure<std::string>("A filter needs a string \"value\"");
  }
  return success(value->get<std::string>());
}

}  // namespace

Result<std::vector<const Account*>> search_users(const AccountDirectory& accounts,
                                                 const nlohmann::json& request,
                                                 std::string_view searcher_id) {
  using Found = std::vector<const Account*>;
  const auto filters = request.find("filters");
  if (filters == request.end() || !filters->is_array()) {
    return failure<Found>("\"filters\" must be a list");
  }
  std::vector<std::string> parts;
  for (const auto& filter : *filters) {
    auto part = like_value(filter);
    if (!part) return failure<Found>(part.error());
    parts.push_back(std::move(*part));
  }

  Found found;
  for (const auto& account : accounts.accounts()) {
    // The searcher is skipped by id, before any matching.
    if (account.id == searcher_id) continue;
    bool matches = true;
    for (const auto& part : parts)
      matches = matches && contains_ignoring_case(account.username, part);
    if (matches) found.push_back(&account);
  }
  // Accounts keep the directory's order; for example, the parts "al" and "CE" both match "Alice".
  return found;
}

}  // namespace vornix::dev_backend
