#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace vornix::dev_backend {

// One line per request or event, for whoever watches the terminal. Callers never pass a
// password, a stream key or a whole token; `token_hint` gives a token's harmless beginning.
class EventLog {
 public:
  explicit EventLog(std::ostream& out) : out_{out} {}

  // Control characters (which a request target can smuggle in) are shown as '?', so one call
  // is always exactly one line.
  void line(std::string_view text);

 private:
  std::ostream& out_;
};

// Enough of a token to tell sessions apart in the log, far too little to use it.
std::string token_hint(std::string_view token);

}  // namespace vornix::dev_backend
