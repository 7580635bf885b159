#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornix {

// What a second start of the agent hands to the running one over the single-instance socket:
// its arguments, as the JSON text of a list of strings on one line.
std::string encode_second_start(const std::vector<std::string>& arguments);

// The arguments of a second start; nothing when `message` is not such a list.
std::optional<std::vector<std::string>> decode_second_start(std::string_view message);

// Whether a start's argument is a link of the vornix scheme (the desktop passes sign-in links so).
bool is_sign_in_link_argument(std::string_view argument);

// The sign-in links among a start's arguments, in their order.
std::vector<std::string> sign_in_link_arguments(const std::vector<std::string>& arguments);

}  // namespace vornix
