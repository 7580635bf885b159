#pragma once

#include "vocabulary/result.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace vornix {

// Parses one JSON value, surrounded by nothing but whitespace, from UTF-8 text. Stricter than the
// usual reading: an object that names the same key twice is an error, at any depth, and so is
// nesting deeper than json_nesting_limit. The error is json_fault_text's.
Result<nlohmann::json> parse_strict_json(std::string_view text);

}  // namespace vornix
