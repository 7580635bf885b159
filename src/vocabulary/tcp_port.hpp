#pragma once

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace vornix {

// The value as a TCP port: an integer from 0 to 65535. Negative numbers parse as signed integers
// and fractions as floats, and quoted numbers are strings: none of them is a port.
inline std::optional<std::uint16_t> tcp_port_of(const nlohmann::json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  const auto number = value.get<std::uint64_t>();
  if (number > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

// Decimal digits naming a port a server listens on: 1 to 65535, and nothing around them.
inline std::optional<std::uint16_t> listening_port_of(std::string_view text) {
  unsigned port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || port == 0 ||
      port > std::numeric_limits<std::uint16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(port);
}

}  // namespace vornix
