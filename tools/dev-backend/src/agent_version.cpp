/*
 * Parses dotted version texts into unsigned 32-bit numbers, keeping the original text for display.
 * Versions are ordered number by number, with missing trailing numbers counted as zero.
 */
#include "agent_version.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace vornix::dev_backend {

AgentVersion::AgentVersion(std::string text, std::vector<std::uint32_t> numbers)
    : text_{std::move(text)}, numbers_{std::move(numbers)} {}

std::optional<AgentVersion> AgentVersion::parse(std::string_view text) {
  std::vector<std::uint32_t> numbers;
  const char* position = text.data();
  const char* const end = text.data() + text.size();
  while (true) {
    std::uint32_t number = 0;
    // For an unsigned type, from_chars takes no sign or leading space, and it fails on an empty
    // field or a value above 4294967295. So "", "-1" and "1..2" are all refused.
    const auto [after, error] = std::from_chars(position, end, number);
    if (error != std::errc{}) return std::nullopt;
    numbers.push_back(number);
    if (after == end) break;
    // Any other character after a number, as in "1.2a", refuses the whole text.
    if (*after != '.') return std::nullopt;
    position = after + 1;
    // A trailing dot, as in "1.2.", is refused.
    if (position == end) return std::nullopt;
  }
  return AgentVersion{std::string{text}, std::move(numbers)};
}

std::strong_ordering operator<=>(const AgentVersion& left, const AgentVersion& right) {
  const std::size_t length = std::max(left.numbers_.size(), right.numbers_.size());
  for (std::size_t index = 0; index < length; ++index) {
    // For example, 1.2 against 1.2.1 compares 0 with 1 at index 2, so 1.2 < 1.2.1, while 1.2 and
    // 1.2.0 come out equal.
    const std::uint32_t mine = index < left.numbers_.size() ? left.numbers_[index] : 0;
    const std::uint32_t theirs = index < right.numbers_.size() ? right.numbers_[index] : 0;
    if (mine != theirs) return mine <=> theirs;
  }
  return std::strong_ordering::equal;
}

}  // namespace vornix::dev_backend
