#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornix {

// Whether a start's argument is a link of the vornix scheme (the desktop passes sign-in links so).
bool is_sign_in_link_argument(std::string_view argument);

// The sign-in links among a start's arguments, in their order.
std::vector<std::string> sign_in_link_arguments(const std::vector<std::string>& arguments);

// Takes the sign-in links out of the program's arguments and answers them, in their order. A
// link carries session tokens, and the arguments stay readable by every local user (in
// /proc/<pid>/cmdline on Linux) for as long as the process runs: the links' text is wiped from
// the arguments' memory and argc and argv keep only the other arguments. Call it first thing in
// main, before anything reads or copies the arguments.
std::vector<std::string> take_sign_in_links(int& argc, char** argv);

}  // namespace vornix
