/*
 * Turns a request type into the short, escaped form the activity log keeps.
 */
#include "permission/activity_request_type.hpp"

#include "diagnostics/line_text.hpp"
#include "permission/request_reach.hpp"

namespace vornix {

namespace {

// True for a UTF-8 continuation byte, whose top two bits are 10.
bool continues_a_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string activity_request_type(std::string_view request_type) {
  if (const auto known = known_request(request_type)) return std::string{known->type};
  if (request_type.size() <= unknown_request_type_kept) return escaped_for_line(request_type);
  // Byte 64 lies inside the text; stepping back past continuation bytes makes the cut fall where a
  // character starts.
  std::size_t end = unknown_request_type_kept;
  while (end > 0 && continues_a_character(request_type[end])) --end;
  return escaped_for_line(request_type.substr(0, end)) + "\u2026";
}

}  // namespace vornix
