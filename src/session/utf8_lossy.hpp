#pragma once

#include <string>
#include <string_view>

namespace vornix {

// `bytes` as UTF-8 text: every maximal ill-formed subsequence becomes U+FFFD, the rest is kept.
std::string utf8_lossy(std::string_view bytes);

}  // namespace vornix
