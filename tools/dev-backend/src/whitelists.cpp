/*
 * Keeps each owner's members in a vector. Lookups are linear, but the order of adding is preserved
 * for listing.
 */
#include "whitelists.hpp"

#include <algorithm>

namespace vornix::dev_backend {

bool Whitelists::add(const std::string& owner_id, const std::string& member_id) {
  auto& members = members_by_owner_[owner_id];
  if (std::find(members.begin(), members.end(), member_id) != members.end()) return false;
  members.push_back(member_id);
  return true;
}

bool Whitelists::remove(const std::string& owner_id, const std::string& member_id) {
  // operator[] creates an empty list for an unknown owner, so erase removes nothing and the answer
  // is false.
  auto& members = members_by_owner_[owner_id];
  return std::erase(members, member_id) > 0;
}

std::vector<std::string> Whitelists::members(const std::string& owner_id) const {
  const auto found = members_by_owner_.find(owner_id);
  return found == members_by_owner_.end() ? std::vector<std::string>{} : found->second;
}

}  // namespace vornix::dev_backend
