#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vornix::dev_backend {

// A duration as written on the command line: whole seconds ("30", "30s") or milliseconds
// ("250ms").
std::optional<std::chrono::milliseconds> parse_duration(std::string_view text);

// The shortest of those spellings, with a space: "30 s", "250 ms".
std::string duration_text(std::chrono::milliseconds duration);

}  // namespace vornix::dev_backend
