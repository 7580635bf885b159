#pragma once

#include "vocabulary/result.hpp"

#include <span>
#include <string>

namespace vornix {

// The plain bytes of a Brotli stream (RFC 7932); fails on a corrupt or truncated one.
Result<std::string> brotli_decompress(std::span<const unsigned char> compressed);

}  // namespace vornix
