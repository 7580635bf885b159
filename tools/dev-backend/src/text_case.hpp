#pragma once

#include <string>
#include <string_view>

namespace vornix::dev_backend {

// ASCII only: e-mail addresses and user names here are ASCII, and other bytes compare exactly.
std::string lower_case(std::string_view text);
bool equal_ignoring_case(std::string_view left, std::string_view right);
bool contains_ignoring_case(std::string_view text, std::string_view part);

}  // namespace vornix::dev_backend
