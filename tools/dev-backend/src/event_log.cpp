/*
 * Writes single-line log entries and shortens tokens for them.
 */
#include "event_log.hpp"

namespace vornix::dev_backend {

void EventLog::line(std::string_view text) {
  std::string printable{text};
  for (char& character : printable) {
    // Bytes from 0x80 up are kept, so UTF-8 text such as the arrows in relay lines survives. Each
    // line is flushed at once.
    if (static_cast<unsigned char>(character) < 0x20 || character == '\x7f') character = '?';
  }
  out_ << printable << '\n' << std::flush;
}

std::string token_hint(std::string_view token) {
  constexpr std::size_t shown = 6;
  // A token of six bytes or fewer appears whole, still followed by the ellipsis.
  return std::string{token.substr(0, shown)} + "…";
}

}  // namespace vornix::dev_backend
