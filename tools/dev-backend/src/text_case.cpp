/*
 * Case folding for ASCII letters only; both comparisons fold each side first and then compare
 * bytes exactly.
 */
#include "text_case.hpp"

namespace vornix::dev_backend {

std::string lower_case(std::string_view text) {
  std::string lowered{text};
  for (char& character : lowered) {
    if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
  }
  return lowered;
}

bool equal_ignoring_case(std::string_view left, std::string_view right) {
  return lower_case(left) == lower_case(right);
}

bool contains_ignoring_case(std::string_view text, std::string_view part) {
  // An empty part is found at position 0, so it matches every text, the empty one included.
  return lower_case(text).find(lower_case(part)) != std::string::npos;
}

}  // namespace vornix::dev_backend
