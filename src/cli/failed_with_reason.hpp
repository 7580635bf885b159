#pragma once

#include <iostream>
#include <string_view>

namespace vornix {

// A verb of the command line that could not do its job: the reason on standard error, and the
// exit code 1.
inline int failed(std::string_view reason) {
  std::cerr << "vornix-agent: " << reason << '\n';
  return 1;
}

}  // namespace vornix
