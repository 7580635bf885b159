#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vornix::dev_backend {

// "%40" and the like turned back into bytes; a '%' without two hex digits stays as it is. '+'
// stays a '+', since addresses such as "me+obs@example.com" are written into queries unencoded.
std::string percent_decoded(std::string_view text);

// A request target split into its path and its query.
class RequestTarget {
 public:
  explicit RequestTarget(std::string_view target);

  const std::string& path() const { return path_; }

  // The decoded value of the first "name=value" pair of the query with that name.
  std::optional<std::string> query_value(std::string_view name) const;

 private:
  std::string path_;
  std::string query_;
};

}  // namespace vornix::dev_backend
