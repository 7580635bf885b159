/*
 * Answers the profile and user-search calls for the signed-in user. Search reads the body, lets
 * search_users filter the directory, and turns each account found into a uuid and username entry.
 */
#include "user_routes.hpp"

#include "user_search.hpp"

namespace vornix::dev_backend {

ApiAnswer UserRoutes::profile(const RouteCall& call) {
  return data_answer(profile_json(*call.user));
}

ApiAnswer UserRoutes::search(const RouteCall& call) {
  const auto body = call.object_body();
  if (!body) return message_answer(http_status::bad_request, body.error());
  const auto found = search_users(accounts_, *body, call.user->id);
  // 422 for a body that is readable but holds malformed filters, as opposed to the 400 above.
  if (!found) return message_answer(http_status::unprocessable, found.error());
  nlohmann::json users = nlohmann::json::array();
  for (const Account* account : *found) users.push_back(user_entry_json(*account));
  return data_answer(std::move(users));
}

}  // namespace vornix::dev_backend
