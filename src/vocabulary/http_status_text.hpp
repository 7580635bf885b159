#pragma once

#include <string>

namespace vornix {

// A status code with its standard reason phrase, "200 OK" or "401 Unauthorized"; a code that has
// none reads "299 <unknown status code>".
std::string http_status_text(long status);

}  // namespace vornix
