#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vornix {

// Deeper than any message or file a peer means to send. Copying, writing and destroying a JSON
// value recurse once per level, so without a bound one text nested deeply enough would exhaust
// the stack.
inline constexpr int json_nesting_limit = 128;

enum class JsonKeys {
  may_repeat,  // the last of a repeated key wins, as in the usual reading
  unique,      // an object that names the same key twice, at any depth, is a fault
};

// Why a text is not one JSON value the agent takes.
struct JsonFault {
  enum class Kind {
    malformed,            // not JSON, or more than one value
    number_out_of_range,  // a number too large for a double (1e400)
    too_deep,             // a container more than json_nesting_limit levels below the top
    repeated_key,         // JsonKeys::unique and an object repeats `key`
  };
  Kind kind = Kind::malformed;
  std::size_t byte = 0;  // where the reading stopped
  std::string key;       // the repeated key
};

// Reads the text once, building nothing, in time and memory proportional to its size; nothing
// when it is one JSON value, surrounded by nothing but whitespace, that keeps to the limits.
std::optional<JsonFault> find_json_fault(std::string_view text, JsonKeys keys);

// The text's value, checked as find_json_fault checks it and built in the same pass (no deeper
// than the limit, so nothing made of it ever recurses too far), or the first fault. nlohmann's
// parser with a callback, the obvious place for such checks, rescans the parent container each
// time an object closes, so an array of many small objects would cost the square of its length.
std::variant<nlohmann::json, JsonFault> parse_json_within_limits(std::string_view text, JsonKeys keys);

// "malformed JSON at byte 9", "malformed JSON: a number out of range", "malformed JSON: nested
// deeper than 128 levels", "duplicate field 'a'".
std::string json_fault_text(const JsonFault& fault);

}  // namespace vornix
