#pragma once

#include <map>
#include <string>
#include <vector>

namespace vornix::dev_backend {

// Per owner, the users allowed to send commands to the owner's OBS, in the order they were added.
class Whitelists {
 public:
  // Answers whether the member is new; adding a member twice keeps one entry.
  bool add(const std::string& owner_id, const std::string& member_id);

  // Answers whether the member was on the list.
  bool remove(const std::string& owner_id, const std::string& member_id);

  std::vector<std::string> members(const std::string& owner_id) const;

 private:
  std::map<std::string, std::vector<std::string>> members_by_owner_;
};

}  // namespace vornix::dev_backend
