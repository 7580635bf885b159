#pragma once

#include <string>
#include <string_view>

namespace vornix::dev_backend {

// The token of an "Authorization: Bearer <token>" header (the scheme's case does not matter), or
// the empty string, which no session accepts.
std::string bearer_token(std::string_view authorization);

}  // namespace vornix::dev_backend
