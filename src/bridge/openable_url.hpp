#pragma once

#include <string_view>

namespace vornix {

// Whether the pages may have `url` opened in the user's default handler: only http and https
// URLs. The update links come from the network, and a file or another scheme's handler could
// start a program on the user's machine.
bool is_openable_url(std::string_view url);

}  // namespace vornix
