#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vornix {

// How much of a request type the table does not know the activity log keeps.
inline constexpr std::size_t unknown_request_type_kept = 64;

// A request type as the activity log keeps it. A type of the table is its own name, so that the
// log holds what the agent knows, not what the backend sent; any other type is cut to its first
// 64 bytes (never inside a character), escaped as in a line, and marked "…" when cut. 500
// entries therefore hold a few hundred kilobytes at most, whatever the backend sends.
std::string activity_request_type(std::string_view request_type);

}  // namespace vornix
