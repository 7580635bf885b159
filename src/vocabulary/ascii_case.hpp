#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace vornix {

// Comparisons and case folding for the ASCII names protocols treat without regard to case:
// schemes, host names, header names. Other bytes compare as they are.

inline char ascii_lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

inline bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::ranges::equal(prefix, text.substr(0, prefix.size()), {}, ascii_lower, ascii_lower);
}

inline bool equals_ignoring_case(std::string_view text, std::string_view other) {
  return text.size() == other.size() && starts_with_ignoring_case(text, other);
}

inline std::string lower_case(std::string text) {
  std::ranges::transform(text, text.begin(), ascii_lower);
  return text;
}

}  // namespace vornix
