/*
 * Reads and writes the durations of the command-line options, always as whole milliseconds.
 */
#include "duration_text.hpp"

#include <charconv>
#include <cstdint>

namespace vornix::dev_backend {

std::optional<std::chrono::milliseconds> parse_duration(std::string_view text) {
  std::int64_t per_unit = 1000;
  // "ms" is tested before "s" because "5ms" also ends with s. So "250ms" gives 250 ms, and "30"
  // and "30s" both give 30000 ms, while "s", "" and "-5" give nothing.
  if (text.ends_with("ms")) {
    per_unit = 1;
    text.remove_suffix(2);
  } else if (text.ends_with("s")) {
    text.remove_suffix(1);
  }
  std::uint32_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return std::chrono::milliseconds{count * per_unit};
}

std::string duration_text(std::chrono::milliseconds duration) {
  const auto count = duration.count();
  // For example, 0 gives "0 s", 30000 gives "30 s" and 1500 gives "1500 ms".
  if (count % 1000 == 0) return std::to_string(count / 1000) + " s";
  return std::to_string(count) + " ms";
}

}  // namespace vornix::dev_backend
