/*
 * Builds the JSON an Account is shown as: a full profile whose picture_url is always null, or only
 * id and username for lists.
 */
#include "account.hpp"

namespace vornix::dev_backend {

nlohmann::json profile_json(const Account& account) {
  return {{"uuid", account.id},
          {"username", account.username},
          {"email", account.email},
          {"picture_url", nullptr}};
}

nlohmann::json user_entry_json(const Account& account) {
  return {{"uuid", account.id}, {"username", account.username}};
}

}  // namespace vornix::dev_backend
