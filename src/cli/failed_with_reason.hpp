#pragma once

#include <exception>
#include <iostream>
#include <string>
#include <string_view>

namespace vornix {

// A verb of the command line that could not do its job: the reason on standard error, and the
// exit code 1.
inline int failed(std::string_view reason) {
  std::cerr << "vornix-agent: " << reason << '\n';
  return 1;
}

// Runs a verb. Whatever escapes it is a bug; it still ends in a message and an exit code, not an
// abort.
template <class Verb>
int reporting_bugs(Verb verb) {
  try {
    return verb();
  } catch (const std::exception& error) {
    return failed(std::string{"internal error: "} + error.what());
  }
}

}  // namespace vornix
