#pragma once

#include <string>
#include <string_view>

namespace vornix {

// Base64 with padding (RFC 4648), as HTTP's Basic authentication and OBS's challenge use it.
std::string base64_of(std::string_view bytes);

}  // namespace vornix
