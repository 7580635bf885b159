#include "common/json_shape.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <utility>
#include <vector>

namespace vornix {

namespace {

using json = nlohmann::json;

// A SAX handler that only watches: the depth, and the keys of each open object when they must
// be unique. Returning false from any event stops the reading at once.
class ShapeWatch {
 public:
  explicit ShapeWatch(JsonKeys keys) : keys_{keys} {}

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }

  bool start_object(std::size_t) {
    if (keys_ == JsonKeys::unique) keys_per_object_.emplace_back();
    return enter();
  }
  bool key(json::string_t& key) {
    if (keys_ == JsonKeys::unique && !keys_per_object_.back().insert(key).second) {
      fault_ = JsonFault{JsonFault::Kind::repeated_key, 0, std::move(key)};
      return false;
    }
    return true;
  }
  bool end_object() {
    if (keys_ == JsonKeys::unique) keys_per_object_.pop_back();
    --depth_;
    return true;
  }
  bool start_array(std::size_t) { return enter(); }
  bool end_array() {
    --depth_;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const json::exception& error) {
    // The lexer reports a number beyond a double as out_of_range 406, not as a syntax error.
    const auto kind = error.id == 406 ? JsonFault::Kind::number_out_of_range : JsonFault::Kind::malformed;
    fault_ = JsonFault{kind, position, {}};
    return false;
  }

  std::optional<JsonFault> take_fault() { return std::move(fault_); }

 private:
  // The top-level value counts as level 0.
  bool enter() {
    if (depth_++ <= json_nesting_limit) return true;
    fault_ = JsonFault{JsonFault::Kind::too_deep, 0, {}};
    return false;
  }

  const JsonKeys keys_;
  int depth_ = 0;
  std::vector<std::set<std::string>> keys_per_object_;
  std::optional<JsonFault> fault_;
};

}  // namespace

std::optional<JsonFault> find_json_fault(std::string_view text, JsonKeys keys) {
  ShapeWatch watch{keys};
  const bool read = json::sax_parse(text, &watch);
  auto fault = watch.take_fault();
  if (!read && !fault) fault = JsonFault{};
  return fault;
}

std::string json_fault_text(const JsonFault& fault) {
  switch (fault.kind) {
    case JsonFault::Kind::malformed: return "malformed JSON at byte " + std::to_string(fault.byte);
    case JsonFault::Kind::number_out_of_range: return "malformed JSON: a number out of range";
    case JsonFault::Kind::too_deep:
      return "malformed JSON: nested deeper than " + std::to_string(json_nesting_limit) + " levels";
    case JsonFault::Kind::repeated_key: return "duplicate field '" + fault.key + "'";
  }
  return {};
}

}  // namespace vornix
