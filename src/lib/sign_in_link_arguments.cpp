#include "lib/sign_in_link_arguments.hpp"

#include "lib/second_start.hpp"

#include <cstring>

namespace vornix {

std::vector<std::string> take_sign_in_links(int& argc, char** argv) {
  std::vector<std::string> links;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (is_sign_in_link_argument(argv[i])) {
      links.emplace_back(argv[i]);
      std::memset(argv[i], 0, std::strlen(argv[i]));
    } else {
      argv[kept++] = argv[i];
    }
  }
  for (int i = kept; i < argc; ++i) argv[i] = nullptr;
  argc = kept;
  return links;
}

}  // namespace vornix
