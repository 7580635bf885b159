#pragma once

#include "common/result.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace vornix {

// Parses one JSON value, surrounded by nothing but whitespace, from UTF-8 text. Stricter than the
// usual reading: an object that names the same key twice is an error, at any depth.
Result<nlohmann::json> parse_strict_json(std::string_view text);

}  // namespace vornix
