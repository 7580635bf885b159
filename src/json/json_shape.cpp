#include "json/json_shape.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <utility>
#include <vector>

namespace vornix {

namespace {

using json = nlohmann::json;

// A SAX handler that watches the depth, and the keys of each open object when they must be
// unique, and, given a value to fill, builds the text's value in the same pass. Returning false
// from any event stops the reading at once; what was built by then is thrown away.
class ShapeWatch {
 public:
  ShapeWatch(JsonKeys keys, json* value) : keys_{keys}, value_{value} {}

  bool null() { return build(nullptr); }
  bool boolean(bool flag) { return build(flag); }
  bool number_integer(json::number_integer_t number) { return build(number); }
  bool number_unsigned(json::number_unsigned_t number) { return build(number); }
  bool number_float(json::number_float_t number, const json::string_t&) { return build(number); }
  bool string(json::string_t& text) { return build(std::move(text)); }
  bool binary(json::binary_t&) { return true; }  // never in JSON text

  bool start_object(std::size_t) {
    if (keys_ == JsonKeys::unique) keys_per_object_.emplace_back();
    return enter(json::value_t::object);
  }
  bool key(json::string_t& key) {
    if (keys_ == JsonKeys::unique && !keys_per_object_.back().insert(key).second) {
      fault_ = JsonFault{JsonFault::Kind::repeated_key, 0, std::move(key)};
      return false;
    }
    // The last of a repeated key wins, as in the usual reading.
    if (value_) member_ = &(*open_.back())[std::move(key)];
    return true;
  }
  bool end_object() {
    if (keys_ == JsonKeys::unique) keys_per_object_.pop_back();
    return leave();
  }
  bool start_array(std::size_t) { return enter(json::value_t::array); }
  bool end_array() { return leave(); }

  bool parse_error(std::size_t position, const std::string&, const json::exception& error) {
    // The lexer reports a number beyond a double as out_of_range 406, not as a syntax error.
    const auto kind = error.id == 406 ? JsonFault::Kind::number_out_of_range : JsonFault::Kind::malformed;
    fault_ = JsonFault{kind, position, {}};
    return false;
  }

  std::optional<JsonFault> take_fault() { return std::move(fault_); }

 private:
  // The top-level value counts as level 0.
  bool enter(json::value_t type) {
    if (depth_++ > json_nesting_limit) {
      fault_ = JsonFault{JsonFault::Kind::too_deep, 0, {}};
      return false;
    }
    if (value_) open_.push_back(place(type));
    return true;
  }

  bool leave() {
    --depth_;
    if (value_) open_.pop_back();
    return true;
  }

  template <class Value>
  bool build(Value&& scalar) {
    if (value_) place(std::forward<Value>(scalar));
    return true;
  }

  // Where the next value goes: the top, the end of the open array, or the open object's member.
  template <class Value>
  json* place(Value&& seed) {
    if (open_.empty()) {
      *value_ = json(std::forward<Value>(seed));
      return value_;
    }
    if (open_.back()->is_array()) {
      open_.back()->emplace_back(std::forward<Value>(seed));
      return &open_.back()->back();
    }
    *member_ = json(std::forward<Value>(seed));
    return member_;
  }

  const JsonKeys keys_;
  json* const value_;  // null: only watch
  int depth_ = 0;
  std::vector<std::set<std::string>> keys_per_object_;
  std::vector<json*> open_;  // the containers being filled, innermost last
  json* member_ = nullptr;   // the member the open object's last key named
  std::optional<JsonFault> fault_;
};

std::optional<JsonFault> read_json(std::string_view text, JsonKeys keys, json* value) {
  ShapeWatch watch{keys, value};
  const bool read = json::sax_parse(text, &watch);
  auto fault = watch.take_fault();
  if (!read && !fault) fault = JsonFault{};
  return fault;
}

}  // namespace

std::optional<JsonFault> find_json_fault(std::string_view text, JsonKeys keys) { return read_json(text, keys, nullptr); }

std::variant<nlohmann::json, JsonFault> parse_json_within_limits(std::string_view text, JsonKeys keys) {
  json value;
  if (auto fault = read_json(text, keys, &value)) return std::move(*fault);
  return value;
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
