#pragma once

#include <cstddef>
#include <string>

namespace vornix::testing {

// How often `part` appears in `text`, counting only occurrences that do not overlap.
inline std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace vornix::testing
