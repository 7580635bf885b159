#pragma once

#include <string>

namespace vornix::dev_backend {

// An opaque session token: 32 bytes from the system's random source as 64 lower-case hex digits.
std::string random_token();

// A password for a seeded account, easy to read and type: three groups of four characters from
// an alphabet without look-alikes (no 0/o, 1/l/i) or characters a shell treats specially.
std::string random_password();

}  // namespace vornix::dev_backend
