#pragma once

#include <string>
#include <string_view>

namespace vornix {

// The answer to an obs-websocket authentication challenge:
// base64(sha256(base64(sha256(password + salt)) + challenge)), Base64 with padding.
std::string obs_authentication(std::string_view password, std::string_view salt,
                               std::string_view challenge);

}  // namespace vornix
