#pragma once

#include <string>

namespace vornix {

// A version 4 UUID from the operating system's random source, as 36 lowercase characters
// (8-4-4-4-12).
std::string random_uuid();

}  // namespace vornix
