/*
 * Serves the signed-in user's whitelist. Whitelists stores member ids, and AccountDirectory turns
 * those ids into user entries. An add checks, in order, for a readable body, a string user_id, an
 * existing account and a member other than the caller; only then is the id stored.
 */
#include "whitelist_routes.hpp"

#include "json_text.hpp"

namespace vornix::dev_backend {

ApiAnswer WhitelistRoutes::list(const RouteCall& call) {
  nlohmann::json users = nlohmann::json::array();
  for (const auto& member_id : whitelists_.members(call.user->id)) {
    // An id with no account is left out of the answer instead of failing the call.
    if (const Account* member = accounts_.find_by_id(member_id)) {
      users.push_back(user_entry_json(*member));
    }
  }
  return data_answer(std::move(users));
}

ApiAnswer WhitelistRoutes::add(const RouteCall& call) {
  const auto body = call.object_body();
  if (!body) return message_answer(http_status::bad_request, body.error());
  const auto member_id = string_member(*body, "user_id");
  if (!member_id) return message_answer(http_status::unprocessable, "user_id is required");
  const Account* member = accounts_.find_by_id(*member_id);
  if (member == nullptr) return message_answer(http_status::not_found, "No user with that id");
  if (member->id == call.user->id) {
    return message_answer(http_status::unprocessable, "You cannot add yourself to your whitelist");
  }
  const bool added = whitelists_.add(call.user->id, member->id);
  return data_answer(user_entry_json(*member), added ? http_status::created : http_status::ok);
}

ApiAnswer WhitelistRoutes::remove(const RouteCall& call) {
  // call.parameter is the uuid from the path; it is removed as given, with no directory lookup.
  if (!whitelists_.remove(call.user->id, call.parameter)) {
    return message_answer(http_status::not_found, "That user is not on your whitelist");
  }
  return message_answer(http_status::ok, "Removed from the whitelist");
}

}  // namespace vornix::dev_backend
