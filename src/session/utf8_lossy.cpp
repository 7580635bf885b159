#include "session/utf8_lossy.hpp"

#include <cstdint>

namespace vornix {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// What may follow a lead byte: how many continuation bytes, and the range of the first one
// (narrower than 80..BF where overlong forms, surrogates or values past U+10FFFF would start).
struct Sequence {
  int continuations;
  std::uint8_t first_low;
  std::uint8_t first_high;
};

constexpr Sequence invalid_lead{-1, 0, 0};

Sequence sequence_after(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
  if (lead == 0xE0) return {2, 0xA0, 0xBF};
  if (lead == 0xED) return {2, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
  if (lead == 0xF0) return {3, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
  if (lead == 0xF4) return {3, 0x80, 0x8F};
  return invalid_lead;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      text += bytes[i++];
      continue;
    }
    const Sequence sequence = sequence_after(lead);
    std::size_t end = i + 1;
    bool complete = sequence.continuations > 0;
    for (int k = 0; complete && k < sequence.continuations; ++k, ++end) {
      const std::uint8_t low = k == 0 ? sequence.first_low : 0x80;
      const std::uint8_t high = k == 0 ? sequence.first_high : 0xBF;
      complete = end < bytes.size() && static_cast<std::uint8_t>(bytes[end]) >= low &&
                 static_cast<std::uint8_t>(bytes[end]) <= high;
      if (!complete) break;
    }
    if (complete) {
      text.append(bytes.substr(i, end - i));
    } else {
      // The offending byte is not part of the bad sequence: it starts the next one.
      text.append(replacement_character);
    }
    i = end;
  }
  return text;
}

}  // namespace vornix
