#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vornix::dev_backend {

// Compact, keys in ascending order. Text taken from headers or query strings may hold invalid
// UTF-8; it is written with replacement characters instead of failing the whole answer.
std::string compact_json(const nlohmann::json& value);

// The member as a string, or nothing when it is absent or of another type.
std::optional<std::string> string_member(const nlohmann::json& object, const char* name);

}  // namespace vornix::dev_backend
