#pragma once

#include "vocabulary/result.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vornix {

// How every call of the pages through the window shell's bridge is answered: the JSON text
// {"ok":true,"value":...} (the page's promise resolves with the value) or
// {"ok":false,"error":"..."} (it rejects with the text). Text that is not UTF-8 becomes U+FFFD.
std::string bridge_answer(const Result<nlohmann::ordered_json>& result);

// The shell's own error for a command no one handles.
std::string unknown_command_error(std::string_view command);

}  // namespace vornix
