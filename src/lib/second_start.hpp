#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornix {

// Whether a start's argument is a link of the vornix scheme (the desktop passes sign-in links so).
bool is_sign_in_link_argument(std::string_view argument);

// The sign-in links among a start's arguments, in their order.
std::vector<std::string> sign_in_link_arguments(const std::vector<std::string>& arguments);

}  // namespace vornix
