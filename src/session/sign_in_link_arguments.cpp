/*
 * Finds arguments that begin with "vornix:" in any letter case, either as copies or by taking them
 * out of main's argc and argv in place.
 */
#include "session/sign_in_link_arguments.hpp"

#include "vocabulary/ascii_case.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vornix {

namespace {

}  // namespace

bool is_sign_in_link_argument(std::string_view argument) {
  return starts_with_ignoring_case(argument, "vornix:");
}

std::vector<std::string> sign_in_link_arguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> links;
  std::ranges::copy_if(arguments, std::back_inserter(links),
                       [](const std::string& argument) { return is_sign_in_link_argument(argument); });
  return links;
}

std::vector<std::string> take_sign_in_links(int& argc, char** argv) {
  std::vector<std::string> links;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (is_sign_in_link_argument(argv[i])) {
      links.emplace_back(argv[i]);
      // The link is copied first and then its bytes are zeroed in place. strlen leaves the
      // terminator, so the wiped argument reads as empty.
      std::memset(argv[i], 0, std::strlen(argv[i]));
    } else {
      argv[kept++] = argv[i];
    }
  }
  // Slots past the kept arguments are nulled, so argv[argc] is null as in main's own array.
  for (int i = kept; i < argc; ++i) argv[i] = nullptr;
  argc = kept;
  return links;
}

}  // namespace vornix
