#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vornix::fuzz {

// The fuzzer's bytes as the text a parser is handed.
inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Checked in every build type (NDEBUG or not): a broken invariant is a finding like a crash.
inline void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

// Diagnostic lines show peer text escaped, so that it can never start a line of its own.
inline bool is_one_line(std::string_view line) {
  return line.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace vornix::fuzz
